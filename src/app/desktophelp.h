#pragma once

#include "platform/messagebox.h"

#include <QString>

// Opens the help file of the program folder with the desktop's viewer for it.
// The viewer shows the file from its start (its table of contents): a context
// number has no meaning there. A missing file opens nothing and shows nothing.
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
