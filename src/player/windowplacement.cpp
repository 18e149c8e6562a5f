#include "player/windowplacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace
{

qint64 area(const QRect &r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

qint64 squaredDistance(const QRect &a, const QRect &b)
{
    const qint64 dx = std::max({ 0, b.left() - a.right(), a.left() - b.right() });
    const qint64 dy = std::max({ 0, b.top() - a.bottom(), a.top() - b.bottom() });
    return dx * dx + dy * dy;
}

// Moves `first` so that a length `length` starting there fits in [low, high);
// a length longer than the room starts at `low`.
int fitted(int first, int length, int low, int high)
{
    return std::max(low, std::min(first, high - length));
}

// Watches one window: its Show event comes before it maps, its first exposure
// after the window manager has framed it. A shown window that grows, as when its
// contents are laid out once more, may grow past the screen's edge.
class ReachableKeeper : public QObject
{
public:
    explicit ReachableKeeper(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            // Where a window was never asked to stand, the window manager places it.
            if (m_window->testAttribute(Qt::WA_Moved))
                fit();
            if (QWindow *handle = m_window->windowHandle(); handle && handle != m_handle) {
                m_handle = handle;
                handle->installEventFilter(this);
            }
            m_awaitingFrame = true;
        } else if (watched == m_handle && event->type() == QEvent::Expose && m_awaitingFrame
            && m_handle->isExposed()) {
            m_awaitingFrame = false;
            fit();
        } else if (watched == m_window && event->type() == QEvent::Resize && !m_awaitingFrame
            && m_window->isVisible()) {
            const auto *resize = static_cast<const QResizeEvent *>(event);
            if (resize->size().width() > resize->oldSize().width()
                || resize->size().height() > resize->oldSize().height())
                fit();
        }
        return false;
    }

private:
    void fit()
    {
        QList<QRect> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        const QRect frame = m_window->frameGeometry();
        const QPoint reachable = windowplacement::reachablePosition(frame, screens);
        if (reachable != frame.topLeft())
            m_window->move(reachable);
    }

    QWidget *m_window;
    QWindow *m_handle = nullptr;
    bool m_awaitingFrame = false;
};

} // namespace

namespace windowplacement
{

QPoint reachablePosition(const QRect &frame, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return frame.topLeft();
    for (const QRect &screen : screens)
        if (screen.contains(frame))
            return frame.topLeft();
    const QRect *best = &screens.first();
    for (const QRect &screen : screens) {
        const qint64 shared = area(screen & frame);
        const qint64 bestShared = area(*best & frame);
        if (shared > bestShared
            || (shared == 0 && bestShared == 0
                && squaredDistance(screen, frame) < squaredDistance(*best, frame)))
            best = &screen;
    }
    return { fitted(frame.x(), frame.width(), best->left(), best->right() + 1),
        fitted(frame.y(), frame.height(), best->top(), best->bottom() + 1) };
}

void keepReachable(QWidget *window)
{
    new ReachableKeeper(window);
}

} // namespace windowplacement
