#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSystemTrayIcon;

// The player window's icon in the notification area.
class TrayIcon
{
public:
    virtual ~TrayIcon() = default;
    // Adds the icon; false when no notification area takes it now. Adding an
    // icon that is there already changes nothing.
    virtual bool add() = 0;
    virtual void remove() = 0;
    // Called on a left or a right press on the icon.
    std::function<void()> pressed;
};

// The icon through QSystemTrayIcon, named "Vantolo".
class SystemTrayIcon : public QObject, public TrayIcon
{
    Q_OBJECT
public:
    SystemTrayIcon();
    ~SystemTrayIcon() override;
    bool add() override;
    void remove() override;

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
};
