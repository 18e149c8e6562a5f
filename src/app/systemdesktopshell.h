#pragma once

#include "platform/desktopshell.h"

// The desktop's own handler, through Qt's desktop services.
class SystemDesktopShell : public DesktopShell
{
public:
    void openUrl(const QString &url) override;
};
