#include "player/trayicon.h"

#include "player/skin.h"

#include <QSystemTrayIcon>

SystemTrayIcon::SystemTrayIcon() = default;

SystemTrayIcon::~SystemTrayIcon() = default;

bool SystemTrayIcon::add()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>(QIcon(skin::radioIcon(64)));
        m_icon->setToolTip(QStringLiteral("Vantolo"));
        connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A left press arrives as Trigger, a right press as Context.
                if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                    && pressed)
                    pressed();
            });
    }
    m_icon->show();
    return m_icon->isVisible();
}

void SystemTrayIcon::remove()
{
    // Hidden, not deleted: a press on the icon is what calls this.
    if (m_icon)
        m_icon->hide();
}
