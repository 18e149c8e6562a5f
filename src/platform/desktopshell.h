#pragma once

#include <QString>

// Opens a URL with the desktop's handler for it (the browser for web pages).
class DesktopShell
{
public:
    virtual ~DesktopShell() = default;
    // Whether the handler started does not matter to the callers.
    virtual void openUrl(const QString &url) = 0;
};
