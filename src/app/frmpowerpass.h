#pragma once

#include "recording/wakeupaccount.h"

#include <QDialog>

#include <functional>

class AppContext;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The wake-up account dialog: the account for the wake task and the kind of sleep.
class frmPowerPass : public QDialog, public PowerPassView
{
    Q_OBJECT
public:
    // untickWakeUp: unticks the settings window's wake-up box.
    frmPowerPass(
        AppContext &context, std::function<void()> untickWakeUp, QWidget *parent = nullptr);

    // Fills the boxes and shows the dialog modally.
    int exec() override;

    // PowerPassView
    QString userName() const override;
    void setUserName(const QString &name) override;
    QString password() const override;
    void setPassword(const QString &password) override;
    void lockPassword() override;
    bool suspendChosen() const override;
    void chooseSuspend(bool suspend) override;
    void untickWakeUp() override;
    void closeDialog() override;

    QLabel *Label3;
    QGroupBox *Frame2;
    QLabel *Label1;
    QLineEdit *txtUser;
    QLabel *Label2;
    QLineEdit *txtPassword;
    QGroupBox *Frame1;
    QRadioButton *Option2; // hibernate
    QRadioButton *Option1; // suspend
    QLabel *Label4;
    QPushButton *Command1; // OK

private:
    AppContext &m_ctx;
    std::function<void()> m_untickWakeUp;
};
