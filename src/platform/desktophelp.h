#pragma once

#include "platform/messagebox.h"

#include <QString>

// Opens the help file of the program folder with the desktop's viewer for it.
// The viewer shows the file from its start: a context number has no meaning there.
class DesktopHelp : public HelpViewer
{
public:
    explicit DesktopHelp(QString helpFile)
        : m_helpFile(std::move(helpFile))
    {
    }
    void openHelp(int context) override;

private:
    QString m_helpFile;
};
