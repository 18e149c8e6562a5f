#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

// Windows stand where a person can reach them: the whole frame of a window,
// title bar included, lies on a screen. Positions are stored as they were
// asked for; only where the window is shown follows this rule.
namespace windowplacement
{

// A window's position as it is saved and restored: the top-left corner of its
// inside, below the title bar. The window system keeps the inside where it was
// put, while the frame around it is known only once the window manager has
// drawn it, so a window put back where it was read stays there.
QPoint savedPosition(const QWidget *window);
void restorePosition(QWidget *window, const QPoint &topLeft);

// The top-left corner for a window frame `frame` (desktop coordinates) among the
// screens' usable areas: unchanged when one screen holds the whole frame;
// otherwise the frame moves, as little as it must, onto the screen that holds
// most of it, or onto the nearest screen when it lies outside every one. A frame
// larger than that screen keeps its top-left corner, and so its title bar, on it.
QPoint reachablePosition(const QRect &frame, const QList<QRect> &screens);

// Keeps a top-level window reachable each time it is shown: before it maps, and
// again once the window manager has put its frame around it, and whenever it or
// its frame grows while shown. A window that was never moved is left where the
// window manager places it. Called once per window.
void keepReachable(QWidget *window);

} // namespace windowplacement
