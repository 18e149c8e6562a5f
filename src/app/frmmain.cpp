/*
 * Builds the settings window and keeps its status part in step with the shared StatusModel. The
 * constructor creates the controls first, since the connections made after that use their
 * pointers. From then on status flows one way, from the model's signals into labels and buttons.
 * The power check boxes go the other way: one writes its setting at once, the other changes what
 * is visible and arms the apply step. Helpers at the top give the controls their common behaviour
 * and their names for screen readers.
 */
#include "app/frmmain.h"

#include "core/appcontext.h"
#include "core/presetids.h"
#include "core/shippeddefaults.h"
#include "platform/encoder/wmencregistry.h"
#include "player/frmdesign.h"
#include "player/windowplacement.h"
#include "settings/radiomodelname.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// The parent owns the timer. With enabled false it is only prepared and waits for a later start().
QTimer *makeTimer(QObject *parent, int intervalMs, bool enabled)
{
    auto *timer = new QTimer(parent);
    timer->setInterval(intervalMs);
    if (enabled)
        timer->start();
    return timer;
}

// A box whose text may be typed or chosen from its list. A typed text is
// neither added to the list nor completed from it.
QComboBox *makeCombo(const QStringList &items = {}, QComboBox *box = new QComboBox)
{
    // Has to come first: it creates the line edit that the completer belongs to. The default
    // argument above makes a new box on each call, so no two calls share one.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->addItems(items);
    return box;
}

// A box that shows every entry whole: never narrower than its longest one,
// and its list as wide as the entries.
class WholeNamesBox : public QComboBox
{
public:
    WholeNamesBox()
    {
        // Measures again whenever the entries change, not just at the first show, so names added
        // after construction are shown whole as well.
        setSizeAdjustPolicy(QComboBox::AdjustToContents);
        view()->setTextElideMode(Qt::ElideNone);
        view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Keeps a layout from squeezing the box below the width of its longest entry.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

QLabel *makeLabel(const QString &text)
{
    auto *l = new QLabel(text);
    // Lets long notes break into lines instead of setting the width of the window.
    l->setWordWrap(true);
    return l;
}

// A short text that reads as one unit, such as a range "530 ～ 1629 KHz".
QLabel *makeOneLine(const QString &text)
{
    return new QLabel(text);
}

// The caption beside a control, tied to it for screen readers.
QLabel *buddyOf(const QString &text, QWidget *control)
{
    // Used directly for the two address labels, which are given their caption when constructed;
    // captionFor adds the name for other controls.
    auto *l = new QLabel(text);
    l->setBuddy(control);
    return l;
}

// The caption beside a control; it names the control for screen readers.
QLabel *captionFor(const QString &text, QWidget *control)
{
    control->setAccessibleName(text);
    return buddyOf(text, control);
}

} // namespace

QString frmMain::initialPassword(const QString &programDir)
{
    return shippeddefaults::initialPassword(programDir);
}

frmMain::frmMain(AppContext &context, frmDesign &player)
    : QWidget(nullptr)
    , m_ctx(context)
    , m_player(player)
{
    setWindowTitle(QStringLiteral("Vantolo"));
    buildControls();
    windowplacement::keepReachable(this);

    // Only created here, stopped, with an interval of 5 seconds.
    timHideRetry = makeTimer(this, 5000, false);

    // toggled also fires when code changes a box, not only on a user's click. That is why
    // chkWakeUp_Click has to look at bLoading.
    connect(chkDenySleep, &QCheckBox::toggled, this, &frmMain::chkDenySleep_Click);
    connect(chkWakeUp, &QCheckBox::toggled, this, &frmMain::chkWakeUp_Click);
    connectHandlers();
    bindStatus();
}

void frmMain::bindStatus()
{
    const StatusModel &status = m_ctx.status;
    // The signals tell only of later changes, so the button's present state is read once here;
    // showEncoderState below gets its first value the same way.
    Command1->setEnabled(status.applyPending());
    connect(&status, &StatusModel::applyPendingChanged, Command1, &QPushButton::setEnabled);
    connect(&status, &StatusModel::lanAddressChanged, lblLanAddr, &ValueLabel::setText);
    connect(&status, &StatusModel::wanAddressChanged, lblWanAddr, &ValueLabel::setText);
    showEncoderState(status.onAir());
    connect(&status, &StatusModel::onAirChanged, this, &frmMain::showEncoderState);
    // The label as context object ends the connection when it is destroyed, so the lambda never
    // runs on a dead label.
    connect(&status, &StatusModel::listenersChanged, lblConnection,
        [this](int count) { lblConnection->setText(QString::number(count)); });
    connect(&status, &StatusModel::recordingChanged, lblRecording, [this](bool lit) {
        // Only the text changes colour, red while recording and white otherwise; the black
        // background is set once in buildControls.
        frmDesign::setLabelColor(lblRecording, lit ? QColor(255, 0, 0) : QColor(255, 255, 255));
    });
}

void frmMain::chkDenySleep_Click()
{
    // Stored on every toggle as "1" or "0", without waiting for the apply button.
    m_ctx.ini.put(
        settings::DenySleep, chkDenySleep->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmMain::chkWakeUp_Click()
{
    // Done before the loading check, so that the sleep entry here and the player's button also
    // follow a value that is being loaded.
    MSleep->setVisible(chkWakeUp->isChecked());
    m_player.Command5->setVisible(chkWakeUp->isChecked());
    if (bLoading)
        return;
    // Reached only outside loading: filling in stored values must not make the window look edited.
    armApply();
}

frmMain::~frmMain() = default;

void frmMain::showEncoderState(bool onAir)
{
    lblEncState->setText(onAir ? QStringLiteral("放送中") : QStringLiteral("待機中"));
    // Without this the label would not paint the palette's Window colour, and the red or green
    // would not show.
    lblEncState->setAutoFillBackground(true);
    QPalette palette = lblEncState->palette();
    palette.setColor(QPalette::Window, onAir ? QColor(255, 0, 0) : QColor(0, 255, 0));
    lblEncState->setPalette(palette);
    // Paints at once instead of at the next turn of the event loop, so the state shows even if the
    // caller goes on working.
    lblEncState->repaint();
}

// Command2 is the button labelled Start, Command3 in the next method the one labelled Stop. They
// are set separately; neither method touches the other button.
void frmMain::setStartEnabled(bool enabled)
{
    Command2->setEnabled(enabled);
}

void frmMain::setStopEnabled(bool enabled)
{
    Command3->setEnabled(enabled);
}

bool frmMain::denySleepTicked() const
{
    return chkDenySleep->isChecked();
}

// Adds the items to those already in the box, then shows the wanted text. An empty text leaves the
// box as adding the items left it.
void frmMain::fillBox(QComboBox *box, const QStringList &items, const QString &shown)
{
    box->addItems(items);
    if (shown.isEmpty())
        return;
    // The match is exact and minds case. A text outside the list is put in the edit field, so with
    // "80" and "8080" listed a stored "3031" is still shown; this needs an editable box.
    const int index = box->findText(shown);
    if (index >= 0)
        box->setCurrentIndex(index);
    else
        box->setEditText(shown);
}

// Creates each control without a parent and sorts it into group boxes. The window takes ownership
// at the end, when the columns are added to the root layout.
void frmMain::buildControls()
{
    auto *menuBar = new QMenuBar(this);
    MSleep = menuBar->addAction(QStringLiteral("休止状態にする(&X)"));
    // Hidden until chkWakeUp is ticked; chkWakeUp_Click shows it.
    MSleep->setVisible(false);
    MHelp = menuBar->addMenu(QStringLiteral("ヘルプ(&H)"));
    MHelp1 = MHelp->addAction(QStringLiteral("目次とキーワード(&C)"));
    MHelp->addSeparator();
    MVersion = MHelp->addAction(QStringLiteral("バージョン情報(&A)"));
    connect(MHelp1, &QAction::triggered, this, &frmMain::MHelp1_Click);
    connect(MVersion, &QAction::triggered, this, &frmMain::MVersion_Click);

    // The grid is installed on its box, so adding the box to a layout brings the whole group
    // along.
    auto frame = [](const QString &caption) {
        auto *box = new QGroupBox(caption);
        auto *grid = new QGridLayout(box);
        return std::pair { box, grid };
    };
    // Returns the pointer with its own type, so a control can be created, named and assigned in
    // one expression.
    auto named = [](auto *control, const QString &name) {
        control->setAccessibleName(name);
        return control;
    };

    // Audio device, radio model and quality.
    auto [audioBox, audioGrid] = frame(QStringLiteral("オーディオデバイスの選択"));
    Combo1 = makeCombo();
    Combo1->setEditText(QStringLiteral("Default_Audio_Device"));
    audioGrid->addWidget(captionFor(QStringLiteral("デバイス名"), Combo1), 0, 0);
    audioGrid->addWidget(Combo1, 0, 1);
    audioGrid->setColumnStretch(1, 1);

    auto [modelBox, modelGrid] = frame(QStringLiteral("ラジオ名の選択"));
    Combo2 = makeCombo(radioModelNames());
    modelGrid->addWidget(captionFor(QStringLiteral("製品名"), Combo2), 0, 0);
    modelGrid->addWidget(Combo2, 0, 1);
    modelGrid->setColumnStretch(1, 1);

    auto [qualityBox, qualityGrid] = frame(QStringLiteral("音質の設定"));
    // Several qualities differ only at the end of their names.
    Combo3 = named(makeCombo({}, new WholeNamesBox), QStringLiteral("音質の設定"));
    qualityGrid->addWidget(Combo3, 0, 0);

    // Server settings.
    auto [serverBox, serverGrid] = frame(QStringLiteral("サーバー設定"));
    auto [portBox, portGrid] = frame(QStringLiteral("ポート番号"));
    Combo4 = makeCombo();
    Combo5 = makeCombo();
    portGrid->addWidget(captionFor(QStringLiteral("ウェブ"), Combo4), 0, 0);
    portGrid->addWidget(Combo4, 0, 1);
    portGrid->addWidget(captionFor(QStringLiteral("ストリーミング"), Combo5), 1, 0);
    portGrid->addWidget(Combo5, 1, 1);
    portGrid->addWidget(makeOneLine(QStringLiteral("※変更する必要は　　ありません。")), 2, 0, 1, 2);
    // Spare height goes to the empty row 3, which keeps the fields at the top when the box beside
    // this one is taller.
    portGrid->setRowStretch(3, 1);
    auto [authBox, authGrid] = frame(QStringLiteral("ユーザー認証"));
    txtUser = new QLineEdit(QStringLiteral("radio"));
    txtPass = new QLineEdit(initialPassword(m_ctx.programDir));
    txtPass->setEchoMode(QLineEdit::Password);
    authGrid->addWidget(captionFor(QStringLiteral("ユーザー名"), txtUser), 0, 0);
    authGrid->addWidget(txtUser, 0, 1);
    authGrid->addWidget(captionFor(QStringLiteral("パスワード"), txtPass), 1, 0);
    authGrid->addWidget(txtPass, 1, 1);
    authGrid->addWidget(makeLabel(QStringLiteral(
                            "※ブラウザを使って接続するときに使う　ユーザー名とパスワードです。")),
        2, 0, 1, 2);
    authGrid->setRowStretch(3, 1);
    QStringList limits;
    for (int i = 1; i <= 50; ++i)
        limits << QString::number(i);
    Combo6 = makeCombo(limits);
    // Adding entries to an empty box selects the first, so it would show "1" here. It has to be
    // cleared for the placeholder to appear.
    Combo6->setEditText(QString());
    // An empty box means that nothing is stored: the encoder's own limit is in force.
    Combo6->lineEdit()->setPlaceholderText(
        QString::number(wmencregistry::DefaultMaxClientConnections));
    Check1 = named(new QCheckBox(QStringLiteral("UPnPを有効にしてルータにポートマッピングする　")),
        QStringLiteral("UPnPを有効にしてルータにポートマッピングする　"));
    // Handlers are connected only after the controls are built, so this sets off none.
    Check1->setChecked(true);
    auto *limitRow = new QHBoxLayout;
    limitRow->addWidget(captionFor(QStringLiteral("ストリーミングへの同時接続数"), Combo6));
    limitRow->addWidget(Combo6);
    limitRow->addStretch();
    auto *serverBoxes = new QHBoxLayout;
    serverBoxes->addWidget(portBox);
    serverBoxes->addWidget(authBox);
    serverGrid->addLayout(serverBoxes, 0, 0, 1, 2);
    // Under both boxes, where it does not widen the window.
    lblNewPass = new QLabel;
    // Lets the user copy the text with the mouse.
    lblNewPass->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblNewPass->hide();
    serverGrid->addWidget(lblNewPass, 1, 0, 1, 2);
    serverGrid->addLayout(limitRow, 2, 0, 1, 2);
    serverGrid->addWidget(Check1, 3, 0, 1, 2);
    serverGrid->addWidget(
        makeLabel(QStringLiteral("（有効にするとインターネット側から接続できるようになります）")),
        4, 0, 1, 2);
    serverGrid->addWidget(
        makeLabel(QStringLiteral(
            "※Vantoloは radio SHARK設置場所以外からでもインターネット経由で　　　"
            "ラジオの操作と聴取を可能にするためにサーバーの設定をする必要があります。")),
        5, 0, 1, 2);

    // Power options.
    auto [powerBox, powerGrid] = frame(QStringLiteral("タイマー録音時の電源操作"));
    chkDenySleep
        = new QCheckBox(QStringLiteral("録音中にPCが休止状態になろうとしても休止させない"));
    chkWakeUp = new QCheckBox(QStringLiteral("録音が始まる前にパソコンを休止から復帰させる"));
    chkSleep = new QCheckBox(QStringLiteral("録音が完了したらパソコンを休止状態にする"));
    // Each box goes to the row that rowCount() gives, so the order of this list is the order on
    // screen.
    for (QCheckBox *box : { chkDenySleep, chkWakeUp, chkSleep }) {
        box->setAccessibleName(box->text());
        powerGrid->addWidget(box, powerGrid->rowCount(), 0);
    }

    // Recording folder.
    auto [folderBox, folderGrid] = frame(QStringLiteral("録音ファイルの保存場所"));
    txtLoc = named(new QLineEdit, QStringLiteral("録音ファイルの保存場所"));
    Command5 = named(new QPushButton(QStringLiteral("参照")), QStringLiteral("参照"));
    folderGrid->addWidget(txtLoc, 0, 0);
    folderGrid->addWidget(Command5, 0, 1);

    // Presets.
    auto [presetBox, presetGrid] = frame(QStringLiteral("ラジオ周波数のプリセット"));
    auto [amBox, amGrid] = frame(QStringLiteral("AM 放送 ( KHz )"));
    auto [fmBox, fmGrid] = frame(QStringLiteral("FM 放送 ( MHz )"));
    // The first eight presets go to the AM grid, the rest to the FM grid, each filling rows from
    // 0: index 10 lands in FM row 2. The range notes start at row 8, so a band has room for eight
    // rows.
    for (int i = 0; i < PresetCount; ++i) {
        Text1[i] = new QLineEdit;
        Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        // Room for "1629" or "107.8" and a little more.
        Text1[i]->setMinimumWidth(
            Text1[i]->fontMetrics().horizontalAdvance(QStringLiteral("00000.0")));
        QGridLayout *grid = i < 8 ? amGrid : fmGrid;
        grid->addWidget(captionFor(presetId(i), Text1[i]), i % 8, 0);
        grid->addWidget(Text1[i], i % 8, 1);
    }
    Label20 = makeOneLine(QStringLiteral("530 ～ 1629 KHz"));
    amGrid->addWidget(makeLabel(QStringLiteral("※設定範囲")), 8, 0, 1, 2);
    amGrid->addWidget(Label20, 9, 0, 1, 2);
    // Two FM ranges lie in neighbouring rows, and the second starts hidden. A hidden label takes
    // no space, so either one can be shown without a gap.
    Label22[0] = makeOneLine(QStringLiteral("83.6 ～ 108.0 MHz"));
    Label22[1] = makeOneLine(QStringLiteral("76.0 ～ 108.0 MHz"));
    Label22[1]->setVisible(false);
    fmGrid->addWidget(makeLabel(QStringLiteral("※設定範囲")), 8, 0, 1, 2);
    fmGrid->addWidget(Label22[0], 9, 0, 1, 2);
    fmGrid->addWidget(Label22[1], 10, 0, 1, 2);
    cmdStations = named(new QPushButton(QStringLiteral("局名の入力（オプション）")),
        QStringLiteral("局名の入力（オプション）"));
    presetGrid->addWidget(amBox, 0, 0, Qt::AlignTop);
    presetGrid->addWidget(fmBox, 0, 1, Qt::AlignTop);
    presetGrid->addWidget(cmdStations, 1, 0, 1, 2);
    presetGrid->setRowStretch(2, 1);

    // Status.
    auto [statusBox, statusGrid] = frame(QStringLiteral("ステータス"));
    lblEncState = new ValueLabel(QStringLiteral("ステータス"), QStringLiteral("待機中"));
    lblConnection = new ValueLabel(QStringLiteral("聴取者数"), QStringLiteral("0"));
    lblRecording = makeLabel(QStringLiteral("REC"));
    // Needed for the black lamp background to be painted at all.
    lblRecording->setAutoFillBackground(true);
    QPalette lamp = lblRecording->palette();
    lamp.setColor(QPalette::Window, Qt::black);
    lblRecording->setPalette(lamp);
    frmDesign::setLabelColor(lblRecording, QColor(255, 255, 255));
    Command2 = named(new QPushButton(QStringLiteral("Start")), QStringLiteral("Start"));
    Command3 = named(new QPushButton(QStringLiteral("Stop")), QStringLiteral("Stop"));
    Command3->setEnabled(false); // nothing runs yet
    lblLanAddr = new ValueLabel(QStringLiteral("LAN"));
    lblWanAddr = new ValueLabel(QStringLiteral("インターネット"));
    // The addresses are there to be copied, so they can be selected with the mouse.
    lblLanAddr->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblWanAddr->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdTest = named(new QPushButton(QStringLiteral("開く")), QStringLiteral("開く"));
    cmdReNew = named(new QPushButton(QStringLiteral("更新")), QStringLiteral("更新"));
    auto *encoderRow = new QHBoxLayout;
    // The element type is spelled out because the entries are pointers to different classes, from
    // which a plain braced list could not deduce one.
    for (QWidget *w : std::initializer_list<QWidget *> {
             lblEncState, lblConnection, Command2, Command3, lblRecording })
        encoderRow->addWidget(w);
    encoderRow->addStretch();
    statusGrid->addLayout(encoderRow, 0, 0, 1, 3);
    statusGrid->addWidget(makeLabel(QStringLiteral("接続アドレス")), 1, 0, 1, 3);
    statusGrid->addWidget(buddyOf(QStringLiteral("LAN"), lblLanAddr), 2, 0);
    statusGrid->addWidget(lblLanAddr, 2, 1);
    statusGrid->addWidget(cmdTest, 2, 2);
    statusGrid->addWidget(buddyOf(QStringLiteral("インターネット"), lblWanAddr), 3, 0);
    statusGrid->addWidget(lblWanAddr, 3, 1);
    statusGrid->addWidget(cmdReNew, 3, 2);
    // The address column takes the spare width, so the two buttons stay at the right edge.
    statusGrid->setColumnStretch(1, 1);

    Command1 = named(new QPushButton(QStringLiteral("適用")), QStringLiteral("適用"));
    Command4 = named(new QPushButton(QStringLiteral("OK")), QStringLiteral("OK"));
    auto *buttons = new QHBoxLayout;
    // Placed before the buttons, the stretch pushes them to the right.
    buttons->addStretch();
    buttons->addWidget(Command4);
    buttons->addWidget(Command1);

    // Two columns keep the window within a 1024 x 768 screen: the wide one is as
    // wide as the longest quality name, the other as the power options.
    auto *wide = new QVBoxLayout;
    for (QWidget *w :
        std::initializer_list<QWidget *> { audioBox, modelBox, qualityBox, serverBox, folderBox })
        wide->addWidget(w);
    // Both columns end in a stretch, so the shorter one keeps its boxes together at the top.
    wide->addStretch();
    auto *narrow = new QVBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *> { powerBox, presetBox, statusBox })
        narrow->addWidget(w);
    narrow->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addLayout(wide);
    columns->addLayout(narrow);
    // Attached to the window itself; adding the columns and buttons below makes their widgets its
    // children, which are deleted with it.
    auto *root = new QVBoxLayout(this);
    // The layout then reserves the menu's height, so the columns start beneath it.
    root->setMenuBar(menuBar);
    root->addLayout(columns);
    root->addLayout(buttons);
}
