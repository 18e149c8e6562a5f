#pragma once

#include <QString>

class AppContext;
class WakeArmer;

// The wake-up account dialog frmPowerPass, as its logic sees it.
class PowerPassView
{
public:
    virtual ~PowerPassView() = default;
    virtual QString userName() const = 0;
    virtual void setUserName(const QString &name) = 0;
    virtual QString password() const = 0;
    virtual void setPassword(const QString &password) = 0;
    // The password box disabled, in the colour of an active window border.
    virtual void lockPassword() = 0;
    // The suspend option (Option1) rather than hibernate (Option2).
    virtual bool suspendChosen() const = 0;
    virtual void chooseSuspend(bool suspend) = 0;
    // Unticks the settings window's wake-up box (its click handler runs).
    virtual void untickWakeUp() = 0;
    virtual void closeDialog() = 0;
};

// Fills the dialog from the settings.
void PowerPass_Form_Load(AppContext &context, PowerPassView &view);
// The OK button: checks the boxes, stores the account and the kind of sleep.
void PowerPass_Command1_Click(AppContext &context, PowerPassView &view);

// When the wake-up box is ticked: tells the user when this computer does not let
// them arm a wake, and what to do about it. False then; the box stays ticked,
// since the scheduler puts the computer to sleep only after arming a wake.
bool tellWhenNoWakeCanBeArmed(AppContext &context, const WakeArmer &armer);
