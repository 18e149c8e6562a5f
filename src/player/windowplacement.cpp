#include "player/windowplacement.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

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

// The atom a window manager announces a window's frame in, on X11; none elsewhere.
xcb_atom_t frameExtentsAtom()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) // the offscreen platform answers without a connection
        return XCB_ATOM_NONE;
    static const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Watches one window: its Show event comes before it maps, its first exposure
// after the window manager has framed it. A shown window may still outgrow the
// screen: its contents may be laid out once more, and the window manager may
// change the frame later (openbox may add the bottom handle after the window
// showed), which moves no client window and is only announced on X11.
class ReachableKeeper : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit ReachableKeeper(QWidget *window)
        : QObject(window)
        , m_window(window)
        , m_frameExtents(frameExtentsAtom())
    {
        window->installEventFilter(this);
        if (m_frameExtents != XCB_ATOM_NONE)
            QCoreApplication::instance()->installNativeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            m_awaitingFrame = true;
            // Where a window was never asked to stand, the window manager places it.
            if (m_window->testAttribute(Qt::WA_Moved))
                fit();
            if (QWindow *handle = m_window->windowHandle(); handle && handle != m_handle) {
                m_handle = handle;
                handle->installEventFilter(this);
            }
        } else if (watched == m_handle && event->type() == QEvent::Expose && m_awaitingFrame
            && m_handle->isExposed()) {
            m_awaitingFrame = false;
            fit();
        } else if (watched == m_window && event->type() == QEvent::Resize && framed()) {
            const auto *resize = static_cast<const QResizeEvent *>(event);
            if (resize->size().width() > resize->oldSize().width()
                || resize->size().height() > resize->oldSize().height())
                fit();
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
        if (change->atom == m_frameExtents && change->window == m_window->internalWinId()
            && framed())
            // Qt reads the new frame once it has handled this event itself.
            QTimer::singleShot(0, this, [this] {
                if (framed())
                    fit();
            });
        return false;
    }

private:
    void fit()
    {
        QList<QRect> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        // Once framed, the native window knows the frame as the window manager last
        // announced it; the widget keeps the first frame it learnt.
        const QWindow *handle = m_window->windowHandle();
        const QRect frame = framed() && handle != nullptr
            ? m_window->geometry().marginsAdded(handle->frameMargins())
            : m_window->frameGeometry();
        const QPoint reachable = windowplacement::reachablePosition(frame, screens);
        if (reachable != frame.topLeft())
            m_window->move(m_window->frameGeometry().topLeft() + reachable - frame.topLeft());
    }

    bool framed() const { return !m_awaitingFrame && m_window->isVisible(); }

    QWidget *m_window;
    const xcb_atom_t m_frameExtents;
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

QPoint savedPosition(const QWidget *window)
{
    return window->geometry().topLeft();
}

void restorePosition(QWidget *window, const QPoint &topLeft)
{
    // move() means the frame's corner or the inside's, depending on whether the
    // window exists yet and on the Qt version; setGeometry always means the inside.
    const bool sized = window->testAttribute(Qt::WA_Resized);
    window->setGeometry(QRect(topLeft, window->size()));
    // A window that was never sized still takes its layout's size when it shows.
    window->setAttribute(Qt::WA_Resized, sized);
}

void keepReachable(QWidget *window)
{
    new ReachableKeeper(window);
}

} // namespace windowplacement
