// The settings window as start-up and its end see it, and its load event.
#include "app/frmmain.h"
#include "platform/instancelock.h"
#include "player/frmdesign.h"
#include "player/windowplacement.h"
#include "settings/startup.h"
#include "settings/subsystems.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

// The subsystems pointer is set before the sequence runs, so a handler that start-up sets off
// already finds it. Only the address is kept: the subsystems must live as long as this window uses
// them.
bool frmMain::Form_Load(Subsystems &subsystems, InstanceLock &instanceLock)
{
    m_subsystems = &subsystems;
    return StartupSequence(m_ctx, *this, m_player, subsystems).Form_Load(instanceLock);
}

QPoint frmMain::windowPosition() const
{
    return windowplacement::savedPosition(this);
}

void frmMain::moveWindow(const QPoint &topLeft)
{
    windowplacement::restorePosition(this, topLeft);
}

void frmMain::showWindow()
{
    show();
}

void frmMain::hideWindow()
{
    hide();
}

void frmMain::restoreWindowState()
{
    // Clears just these two bits, so any other state, such as full screen, survives. A hidden
    // window stays hidden.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void frmMain::addDevices(const QStringList &devices)
{
    // Filling the list leaves the box's text as it was.
    const QString text = Combo1->currentText();
    fillBox(Combo1, devices, text);
}

QString frmMain::deviceText() const
{
    return Combo1->currentText();
}

void frmMain::setDeviceText(const QString &text)
{
    // Writes the edit field without choosing a list entry, so a device missing from the list can
    // still be shown and currentIndex need not match the text.
    Combo1->setEditText(text);
}

void frmMain::showRadioModel(RadioModel model)
{
    // The enum value doubles as the position in Combo2, so the entries there must keep the order
    // of RadioModel. Exactly one of the two range labels is switched on: the first for value 0,
    // the second for any other.
    const int index = int(model);
    Combo2->setCurrentIndex(index);
    Label22[0]->setVisible(index == 0);
    Label22[1]->setVisible(index != 0);
}

void frmMain::showQualities(const QStringList &qualities, const QString &shown)
{
    Combo3->clear();
    fillBox(Combo3, qualities, shown);
    Combo3->lineEdit()->setCursorPosition(0); // the start of a long name tells most
}

void frmMain::showPorts(
    const QStringList &freePorts, const QString &webPort, const QString &streamingPort)
{
    // The texts go in last because clearing empties the edit field and filling an empty box
    // selects its first item. With free ports 8001 and 8002 and web port 80, Combo4 reads 8001
    // after addItems and 80 only after setEditText.
    Combo4->clear();
    Combo5->clear();
    Combo4->addItems(freePorts);
    Combo5->addItems(freePorts);
    Combo4->setEditText(webPort);
    Combo5->setEditText(streamingPort);
}

QString frmMain::webPortText() const
{
    return Combo4->currentText();
}

QString frmMain::user() const
{
    return txtUser->text();
}

void frmMain::setUser(const QString &user)
{
    txtUser->setText(user);
}

QString frmMain::password() const
{
    return txtPass->text();
}

void frmMain::setPassword(const QString &password)
{
    txtPass->setText(password);
}

void frmMain::putNewPassword(const QString &password)
{
    m_madePassword = password;
    txtPass->setText(password);
    lblNewPass->setText(QStringLiteral("※新しいパスワード：") + password
        + QStringLiteral("（控えておいてください）"));
    // The text was set before the connection below exists, so the label has to be shown here.
    // Later edits hide it, and typing the same password again brings it back.
    lblNewPass->show();
    // Once the box holds another password, this one is of no use.
    connect(txtPass, &QLineEdit::textChanged, lblNewPass,
        [this](const QString &text) { lblNewPass->setVisible(text == m_madePassword); });
}

void frmMain::tickSleep()
{
    chkSleep->setChecked(true);
}

void frmMain::tickWakeUp()
{
    // setChecked emits its signals before it returns, so a handler set off by this tick runs while
    // the flag is true. If the box was already ticked, no toggle signal comes.
    bLoading = true;
    chkWakeUp->setChecked(true);
    bLoading = false;
}

void frmMain::showDenySleep(bool ticked, bool enabled)
{
    chkDenySleep->setChecked(ticked);
    chkDenySleep->setEnabled(enabled);
}

void frmMain::showRecordingFolder(const QString &folder)
{
    txtLoc->setText(folder);
    txtLoc->setToolTip(folder);
}

void frmMain::showPresets(const std::array<QString, PresetCount> &presets)
{
    for (int i = 0; i < PresetCount; ++i)
        Text1[i]->setText(presets[i]);
}

void frmMain::showConnectionLimit(const QString &limit)
{
    Combo6->setEditText(limit);
}

void frmMain::showMapping(bool ticked)
{
    Check1->setChecked(ticked);
}
