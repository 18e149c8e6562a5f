#pragma once

#include "platform/messagebox.h"

// Message boxes as modal Qt dialogs.
class QtMessageBoxes : public MessageBoxes
{
public:
    explicit QtMessageBoxes(HelpViewer &help)
        : m_help(help)
    {
    }
    MessageAnswer show(const MessageRequest &request) override;

private:
    HelpViewer &m_help;
};
