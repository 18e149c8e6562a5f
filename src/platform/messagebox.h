#pragma once

#include <QString>

// Every message box of the program goes through this interface, so that tests
// can answer them. A box with a help context shows a Help button that opens the
// help file at that context without closing the box.
struct MessageRequest {
    enum Icon { NoIcon, Information, Exclamation, Question, Critical };
    enum Buttons { Ok, YesNo, OkCancel, YesNoCancel };

    QString text;
    QString title = QStringLiteral("Vantolo");
    Icon icon = NoIcon;
    Buttons buttons = Ok;
    int helpContext = 0; // 0: no Help button
};

enum class MessageAnswer { Ok, Cancel, Yes, No };

class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    virtual MessageAnswer show(const MessageRequest &request) = 0;
};

// Opens the program's help file at a help context.
class HelpViewer
{
public:
    // The help file's name in the program folder: an HTML page, which every
    // desktop opens in its browser.
    static inline const QString FileName = QStringLiteral("Vantolo.html");

    virtual ~HelpViewer() = default;
    virtual void openHelp(int context) = 0;
};

// For runs without anyone at the screen (acceptance checks): every message is
// written to standard error and answered with Ok, or No where it asks.
class StderrMessageBoxes : public MessageBoxes
{
public:
    MessageAnswer show(const MessageRequest &request) override;
};
