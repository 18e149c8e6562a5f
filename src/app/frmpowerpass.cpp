/*
 * Builds a modal dialog that asks for an account and for the kind of sleep, and leaves the
 * decisions to two functions outside the class. exec passes the dialog to PowerPass_Form_Load
 * before it appears, and a click on OK passes it to PowerPass_Command1_Click. Both receive the
 * dialog itself, whose view methods read and write the boxes, lock the password and close the
 * dialog.
 */
#include "app/frmpowerpass.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmPowerPass::frmPowerPass(AppContext &context, std::function<void()> untickWakeUp, QWidget *parent)
    : QDialog(parent)
    , m_ctx(context)
    , m_untickWakeUp(std::move(untickWakeUp))
{
    setWindowTitle(QStringLiteral("電源管理用の権限設定"));
    setModal(true);

    Label3 = new QLabel(QStringLiteral(
        "コンピュータを休止状態から復帰させるには、ユーザー名とパスワードの登録が必要です。"));
    Label3->setWordWrap(true);

    Frame2 = new QGroupBox(QStringLiteral("ユーザー情報"));
    Label1 = new QLabel(QStringLiteral("ユーザー名"));
    txtUser = new QLineEdit;
    txtUser->setAccessibleName(QStringLiteral("ユーザー名"));
    Label2 = new QLabel(QStringLiteral("パスワード"));
    txtPassword = new QLineEdit;
    txtPassword->setAccessibleName(QStringLiteral("パスワード"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // '*'
    auto *account = new QGridLayout(Frame2);
    account->addWidget(Label1, 0, 0);
    account->addWidget(txtUser, 0, 1);
    account->addWidget(Label2, 1, 0);
    account->addWidget(txtPassword, 1, 1);

    // Sharing Frame1 as parent makes the two buttons exclude each other. Neither is checked here,
    // so suspendChosen returns false until chooseSuspend or the user picks one.
    Frame1 = new QGroupBox(QStringLiteral("休止中の状態"));
    Option2 = new QRadioButton(QStringLiteral("ハイバネーション（休止状態）"));
    Option1 = new QRadioButton(QStringLiteral("サスペンド（スリープ）"));
    auto *kind = new QVBoxLayout(Frame1);
    kind->addWidget(Option2);
    kind->addWidget(Option1);

    Label4
        = new QLabel(QStringLiteral("ハイバネーションはサスペンドよりも消費電力が少なくなりますが、"
                                    "ハードウエアによっては休止から復帰できないことがあります。"));
    Label4->setWordWrap(true);
    Command1 = new QPushButton(QStringLiteral("OK"));
    Command1->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label3);
    layout->addWidget(Frame2);
    layout->addWidget(Frame1);
    layout->addWidget(Label4);
    layout->addWidget(Command1, 0, Qt::AlignRight);

    // The click does not close the dialog by itself; it closes through closeDialog.
    connect(
        Command1, &QPushButton::clicked, this, [this] { PowerPass_Command1_Click(m_ctx, *this); });
}

int frmPowerPass::exec()
{
    // Loading has to come first, since QDialog::exec returns only once the dialog is closed. It
    // runs again on every call.
    PowerPass_Form_Load(m_ctx, *this);
    return QDialog::exec();
}

QString frmPowerPass::userName() const
{
    return txtUser->text();
}

void frmPowerPass::setUserName(const QString &name)
{
    txtUser->setText(name);
}

QString frmPowerPass::password() const
{
    return txtPassword->text();
}

void frmPowerPass::setPassword(const QString &password)
{
    txtPassword->setText(password);
}

void frmPowerPass::lockPassword()
{
    // A disabled box still holds its text, so password() keeps returning it. The disabled
    // background takes the window colour to make the box look closed to input.
    txtPassword->setEnabled(false);
    QPalette palette = txtPassword->palette();
    palette.setColor(
        QPalette::Disabled, QPalette::Base, palette.color(QPalette::Active, QPalette::Window));
    txtPassword->setPalette(palette);
}

bool frmPowerPass::suspendChosen() const
{
    return Option1->isChecked();
}

void frmPowerPass::chooseSuspend(bool suspend)
{
    (suspend ? Option1 : Option2)->setChecked(true);
}

void frmPowerPass::untickWakeUp()
{
    // Calling an empty std::function throws, so a dialog built without a callback skips this step.
    if (m_untickWakeUp)
        m_untickWakeUp();
}

void frmPowerPass::closeDialog()
{
    // Makes exec return QDialog::Accepted, whereas Escape ends the dialog with Rejected.
    accept();
}
