// The settings window's editing handlers: each forwards to the settings logic
// and shows its result in the controls.
#include "app/frmmain.h"
#include "app/frmstations.h"
#include "core/appcontext.h"
#include "core/presetids.h"
#include "platform/messagebox.h"
#include "settings/addressline.h"
#include "settings/apply.h"
#include "settings/controlrules.h"
#include "settings/settingsform.h"
#include "settings/subsystems.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

// Must run once only, since a second call would double each connection. The lists use activated,
// which fires for a user's choice and not when code sets the text. The folder and preset boxes use
// textChanged, which also fires when code fills them, so code that fills them has to put the Apply
// state back, as ReadPreset does.
void frmMain::connectHandlers()
{
    // A choice from a list arms Apply; typing into a box does not.
    connect(Combo1, &QComboBox::activated, this, &frmMain::Combo1_Click);
    connect(Combo2, &QComboBox::activated, this, &frmMain::Combo2_Click);
    connect(Combo3, &QComboBox::activated, this, &frmMain::Combo3_Click);
    connect(Combo4, &QComboBox::activated, this, &frmMain::portBox_Click);
    connect(Combo5, &QComboBox::activated, this, &frmMain::portBox_Click);
    connect(Combo6, &QComboBox::activated, this, &frmMain::armApply);
    connect(Check1, &QCheckBox::clicked, this, &frmMain::armApply);
    connect(chkSleep, &QCheckBox::clicked, this, &frmMain::armApply);
    connect(txtLoc, &QLineEdit::textChanged, this, &frmMain::armApply);
    for (int i = 0; i < PresetCount; ++i) {
        connect(Text1[i], &QLineEdit::textChanged, this, &frmMain::armApply);
        Text1[i]->installEventFilter(this);
    }
    txtUser->installEventFilter(this);
    txtPass->installEventFilter(this);
    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
    connect(Command4, &QPushButton::clicked, this, &frmMain::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &frmMain::Command5_Click);
    connect(cmdReNew, &QPushButton::clicked, this, &frmMain::cmdReNew_Click);
    connect(cmdTest, &QPushButton::clicked, this, &frmMain::cmdTest_Click);
    connect(cmdStations, &QPushButton::clicked, this, &frmMain::cmdStations_Click);
}

// Watches the preset, user and password boxes. It only looks on: each event goes to the base
// class, so the box still handles its own clicks and focus changes.
bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // A click into the user or password box arms Apply, even with nothing typed.
    if (event->type() == QEvent::MouseButtonPress && (watched == txtUser || watched == txtPass))
        armApply();
    if (event->type() == QEvent::FocusOut) {
        // Leaving the box, not the window losing its focus or a menu opening.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            for (int i = 0; i < PresetCount; ++i)
                if (watched == Text1[i])
                    Text1_LostFocus(i);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::armApply()
{
    m_ctx.status.setApplyPending(true);
}

// Collects what the controls show into one form, lets SettingsApply work on it, and shows the
// result. Other methods call it directly, so it does not depend on the button being enabled.
// Before Form_Load has set m_subsystems it does nothing.
void frmMain::Command1_Click()
{
    if (!m_subsystems)
        return;
    SettingsForm form;
    form.device = Combo1->currentText();
    form.model = Combo2->currentText();
    form.quality = Combo3->currentText();
    form.webPort = Combo4->currentText();
    form.streamingPort = Combo5->currentText();
    // The whole port lists go along with the chosen ports.
    for (int i = 0; i < Combo4->count(); ++i)
        form.webPortList << Combo4->itemText(i);
    for (int i = 0; i < Combo5->count(); ++i)
        form.streamingPortList << Combo5->itemText(i);
    form.connectionLimit = Combo6->currentText();
    form.user = txtUser->text();
    form.password = txtPass->text();
    form.sleep = chkSleep->isChecked();
    form.wakeUp = chkWakeUp->isChecked();
    form.mapping = Check1->isChecked();
    form.folder = txtLoc->text();
    for (int i = 0; i < PresetCount; ++i)
        form.presets[i] = Text1[i]->text();

    // One object fills both parameters, as it serves the apply in two roles.
    SettingsApply apply(m_ctx, *m_subsystems, *m_subsystems);
    const bool applied = apply.Command1_Click(form);
    // The ports and the limit are shown as the form holds them after the call, whether it applied
    // or not. Setting the edit text does not fire activated, so this does not arm Apply again. The
    // pending state is cleared only after success, so a refused apply can be tried again.
    Combo4->setEditText(form.webPort);
    Combo5->setEditText(form.streamingPort);
    Combo6->setEditText(form.connectionLimit);
    if (applied)
        m_ctx.status.setApplyPending(false);
}

// Applies pending changes, then hides the window. It hides even when the apply was refused, and
// the changes then stay pending.
void frmMain::Command4_Click()
{
    if (m_ctx.status.applyPending())
        Command1_Click();
    hide();
}

void frmMain::ReadPreset()
{
    // Filling a box with a different text fires textChanged and arms Apply, though the user
    // changed nothing. The state from before is kept here and put back below: pending stays
    // pending, and not pending is cleared again.
    const bool wasPending = m_ctx.status.applyPending();
    for (int i = 0; i < PresetCount; ++i)
        Text1[i]->setText(m_ctx.ini.get(settings::preset(i)));
    if (!wasPending)
        m_ctx.status.setApplyPending(false);
}

bool frmMain::CheckRecordFolder()
{
    return controlrules::CheckRecordFolder(m_ctx, txtLoc->text());
}

QString frmMain::BrowseForFolder()
{
    return QFileDialog::getExistingDirectory(this, QStringLiteral("フォルダを指定"),
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

void frmMain::Combo1_Click()
{
    controlrules::showDeviceHint(*m_ctx.platform.messages, Combo1->currentText());
    armApply();
}

// A model without a range note leaves the labels as they are.
void frmMain::Combo2_Click()
{
    armApply();
    if (const std::optional<int> note = controlrules::fmRangeNote(Combo2->currentText()))
        showFmRange(*note);
}

// Shows one of the two range labels and hides the other: 0 shows the first, 1 the second. Any
// other number would hide both.
void frmMain::showFmRange(int note)
{
    Label22[0]->setVisible(note == 0);
    Label22[1]->setVisible(note == 1);
}

void frmMain::Combo3_Click()
{
    if (!m_subsystems)
        return;
    // The choice can end in three ways: it arms Apply, it is taken back by restoring the earlier
    // text, or nothing more is done. Restoring the text does not fire activated, so this handler
    // is not entered again.
    const QualityChoice::Result result = m_subsystems->qualityChosen(Combo3->currentText());
    if (result.action == QualityChoice::Result::ArmApply)
        armApply();
    else if (result.action == QualityChoice::Result::Revert)
        Combo3->setEditText(result.revertText);
}

// Serves both port boxes, since a change in either can make the two ports equal. A refused pair
// does not arm Apply, but an Apply armed earlier stays armed.
void frmMain::portBox_Click()
{
    if (!controlrules::refuseSamePorts(
            *m_ctx.platform.messages, Combo4->currentText(), Combo5->currentText()))
        armApply();
}

// Runs when the user leaves a preset box. The rules get the text together with the chosen radio
// model and return the text that the box should hold.
void frmMain::Text1_LostFocus(int index)
{
    const QString text
        = controlrules::presetBoxLeft(m_ctx, index, Text1[index]->text(), Combo2->currentText());
    // An accepted text is left untouched, because setText would move the cursor and clear the undo
    // history. A changed text arms Apply through textChanged.
    if (text != Text1[index]->text())
        Text1[index]->setText(text);
}

void frmMain::Command5_Click()
{
    // A cancelled dialog returns an empty string, and the box then keeps its folder. A new folder
    // arms Apply through textChanged.
    const QString folder = BrowseForFolder();
    if (!folder.isEmpty())
        txtLoc->setText(folder);
}

void frmMain::cmdReNew_Click()
{
    if (!m_subsystems)
        return;
    StatusModel &status = m_ctx.status;
    // The waiting text is set first, as the lookup can take time. The port comes from the box, so
    // it may be one that is not applied yet.
    status.setWanAddress(addressline::waiting());
    status.setWanAddress(addressline::of(
        m_subsystems->GetReachableAddress(), QStringLiteral("Error"), Combo4->currentText()));
}

// Opens the pages in the browser of this computer. When the server does not listen, the settings
// are applied first, and the address is read only afterwards because the apply may change it.
void frmMain::cmdTest_Click()
{
    if (!m_subsystems)
        return;
    if (!m_ctx.bWebListening)
        Command1_Click();
    // The label holds an address or the note that none was found; only an address opens.
    const QString &address = m_ctx.status.lanAddress();
    if (address.startsWith(QLatin1String("http://"))) {
        m_subsystems->openInBrowser(address);
        return;
    }
    m_ctx.platform.messages->show({ QStringLiteral("IPアドレスの取得に失敗しました。"),
        QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok, 0 });
}

void frmMain::cmdStations_Click()
{
    // The dialog is modal and lives only for this statement.
    frmStations(m_ctx, m_player, this).exec();
}
