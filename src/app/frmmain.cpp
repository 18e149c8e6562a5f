#include "app/frmmain.h"

#include "core/appcontext.h"
#include "core/presetids.h"
#include "platform/inifile.h"
#include "player/frmdesign.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

QTimer *makeTimer(QObject *parent, int intervalMs, bool enabled)
{
    auto *timer = new QTimer(parent);
    timer->setInterval(intervalMs);
    if (enabled)
        timer->start();
    return timer;
}

QComboBox *makeCombo(bool editable, const QStringList &items = {})
{
    auto *box = new QComboBox;
    box->setEditable(editable);
    box->addItems(items);
    return box;
}

} // namespace

QString frmMain::initialPassword(const QString &programDir)
{
    return IniFile(programDir + QStringLiteral("/defaults.ini"))
        .value(QStringLiteral("Auth"), QStringLiteral("InitialPass"));
}

frmMain::frmMain(AppContext &context, frmDesign &player)
    : QWidget(nullptr)
    , m_ctx(context)
    , m_player(player)
{
    setWindowTitle(QStringLiteral("Vantolo"));
    buildControls();

    timHideRetry = makeTimer(this, 5000, false);

    connect(chkDenySleep, &QCheckBox::toggled, this, &frmMain::chkDenySleep_Click);
    connect(chkWakeUp, &QCheckBox::toggled, this, &frmMain::chkWakeUp_Click);
}

void frmMain::ListFreePorts()
{
    QStringList freePorts;
    for (quint16 port = 3031; port <= 3130; ++port) {
        QTcpServer Winsock1;
        if (Winsock1.listen(QHostAddress::Any, port))
            freePorts << QString::number(port);
        Winsock1.close();
    }
    Combo4->clear();
    Combo5->clear();
    Combo4->addItems(freePorts);
    Combo5->addItems(freePorts);
    const QString web = m_ctx.ini.get(settings::WebPort);
    Combo4->setEditText(!web.isEmpty() ? web : freePorts.value(0));
    const QString streaming = m_ctx.ini.get(settings::StreamingPort);
    Combo5->setEditText(!streaming.isEmpty() ? streaming : freePorts.value(1));
}

void frmMain::chkDenySleep_Click()
{
    m_ctx.ini.put(
        settings::DenySleep, chkDenySleep->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmMain::chkWakeUp_Click()
{
    MSleep->setVisible(chkWakeUp->isChecked());
    m_player.Command5->setVisible(chkWakeUp->isChecked());
    if (bLoading)
        return;
    Command1->setEnabled(true);
}

frmMain::~frmMain() = default;

void frmMain::showEncoderState(bool onAir)
{
    lblEncState->setText(onAir ? QStringLiteral("放送中") : QStringLiteral("待機中"));
    lblEncState->setAutoFillBackground(true);
    QPalette palette = lblEncState->palette();
    palette.setColor(QPalette::Window, onAir ? QColor(255, 0, 0) : QColor(0, 255, 0));
    lblEncState->setPalette(palette);
    lblEncState->repaint();
}

void frmMain::showClientCount(int count)
{
    lblConnection->setText(QString::number(count));
}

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

void frmMain::setRecordingLamp(bool lit)
{
    frmDesign::setLabelColor(lblRecording, lit ? QColor(255, 0, 0) : QColor(255, 255, 255));
}

void frmMain::fillBox(QComboBox *box, const QStringList &items, const QString &shown)
{
    box->addItems(items);
    if (shown.isEmpty())
        return;
    const int index = box->findText(shown);
    if (index >= 0)
        box->setCurrentIndex(index);
    else
        box->setEditText(shown);
}

void frmMain::buildControls()
{
    auto *menuBar = new QMenuBar(this);
    MSleep = menuBar->addAction(QStringLiteral("休止状態にする(&X)"));
    MSleep->setVisible(false);
    QMenu *help = menuBar->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->addAction(QStringLiteral("目次とキーワード(&C)"));
    help->addSeparator();
    help->addAction(QStringLiteral("バージョン情報(&A)"));

    auto *root = new QGridLayout(this);
    root->setMenuBar(menuBar);
    auto frame = [](const QString &caption) {
        auto *box = new QGroupBox(caption);
        auto *grid = new QGridLayout(box);
        return std::pair { box, grid };
    };
    auto label = [](const QString &text) {
        auto *l = new QLabel(text);
        l->setWordWrap(true);
        return l;
    };

    // Audio device and radio model.
    auto [audioBox, audioGrid] = frame(QStringLiteral("オーディオデバイスの選択"));
    Combo1 = makeCombo(true);
    Combo1->setEditText(QStringLiteral("Default_Audio_Device"));
    audioGrid->addWidget(label(QStringLiteral("デバイス名")), 0, 0);
    audioGrid->addWidget(Combo1, 0, 1);

    auto [modelBox, modelGrid] = frame(QStringLiteral("ラジオ名の選択"));
    Combo2 = makeCombo(false,
        { QStringLiteral("radio SHARK （白）"), QStringLiteral("radio SHARK 2 （黒）"),
            QStringLiteral("Radio Mate") });
    modelGrid->addWidget(label(QStringLiteral("製品名")), 0, 0);
    modelGrid->addWidget(Combo2, 0, 1);

    auto [qualityBox, qualityGrid] = frame(QStringLiteral("音質の設定"));
    Combo3 = makeCombo(true);
    qualityGrid->addWidget(Combo3, 0, 0);

    // Server settings.
    auto [serverBox, serverGrid] = frame(QStringLiteral("サーバー設定"));
    auto [portBox, portGrid] = frame(QStringLiteral("ポート番号"));
    Combo4 = makeCombo(true);
    Combo5 = makeCombo(true);
    portGrid->addWidget(label(QStringLiteral("ウェブ")), 0, 0);
    portGrid->addWidget(Combo4, 0, 1);
    portGrid->addWidget(label(QStringLiteral("ストリーミング")), 1, 0);
    portGrid->addWidget(Combo5, 1, 1);
    portGrid->addWidget(label(QStringLiteral("※変更する必要は　　ありません。")), 2, 0, 1, 2);
    auto [authBox, authGrid] = frame(QStringLiteral("ユーザー認証"));
    txtUser = new QLineEdit(QStringLiteral("radio"));
    txtPass = new QLineEdit(initialPassword(m_ctx.programDir));
    txtPass->setEchoMode(QLineEdit::Password);
    authGrid->addWidget(label(QStringLiteral("ユーザー名")), 0, 0);
    authGrid->addWidget(txtUser, 0, 1);
    authGrid->addWidget(label(QStringLiteral("パスワード")), 1, 0);
    authGrid->addWidget(txtPass, 1, 1);
    authGrid->addWidget(
        label(QStringLiteral("※ブラウザを使って接続するときに使う　ユーザー名とパスワードです。")),
        2, 0, 1, 2);
    QStringList limits;
    for (int i = 1; i <= 50; ++i)
        limits << QString::number(i);
    Combo6 = makeCombo(true, limits);
    Combo6->setEditText(QString());
    Check1 = new QCheckBox(QStringLiteral("UPnPを有効にしてルータにポートマッピングする　"));
    Check1->setChecked(true);
    serverGrid->addWidget(portBox, 0, 0);
    serverGrid->addWidget(authBox, 0, 1);
    serverGrid->addWidget(label(QStringLiteral("ストリーミングへの同時接続数")), 1, 0);
    serverGrid->addWidget(Combo6, 1, 1);
    serverGrid->addWidget(Check1, 2, 0, 1, 2);
    serverGrid->addWidget(
        label(QStringLiteral("（有効にするとインターネット側から接続できるようになります）")), 3, 0,
        1, 2);
    serverGrid->addWidget(
        label(QStringLiteral(
            "※Vantoloは radio SHARK設置場所以外からでもインターネット経由で　　　"
            "ラジオの操作と聴取を可能にするためにサーバーの設定をする必要があります。")),
        4, 0, 1, 2);

    // Power options.
    auto [powerBox, powerGrid] = frame(QStringLiteral("タイマー録音時の電源操作"));
    chkDenySleep
        = new QCheckBox(QStringLiteral("録音中にPCが休止状態になろうとしても休止させない"));
    chkWakeUp = new QCheckBox(QStringLiteral("録音が始まる前にパソコンを休止から復帰させる"));
    chkSleep = new QCheckBox(QStringLiteral("録音が完了したらパソコンを休止状態にする"));
    powerGrid->addWidget(chkDenySleep, 0, 0);
    powerGrid->addWidget(chkWakeUp, 1, 0);
    powerGrid->addWidget(chkSleep, 2, 0);

    // Recording folder.
    auto [folderBox, folderGrid] = frame(QStringLiteral("録音ファイルの保存場所"));
    txtLoc = new QLineEdit;
    Command5 = new QPushButton(QStringLiteral("参照"));
    folderGrid->addWidget(txtLoc, 0, 0);
    folderGrid->addWidget(Command5, 0, 1);

    // Presets.
    auto [presetBox, presetGrid] = frame(QStringLiteral("ラジオ周波数のプリセット"));
    auto [amBox, amGrid] = frame(QStringLiteral("AM 放送 ( KHz )"));
    auto [fmBox, fmGrid] = frame(QStringLiteral("FM 放送 ( MHz )"));
    for (int i = 0; i < 16; ++i) {
        Text1[i] = new QLineEdit;
        Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        QGridLayout *grid = i < 8 ? amGrid : fmGrid;
        grid->addWidget(label(presetId(i)), i % 8, 0);
        grid->addWidget(Text1[i], i % 8, 1);
    }
    Label20 = label(QStringLiteral("530 ～ 1629 KHz"));
    amGrid->addWidget(label(QStringLiteral("※設定範囲")), 8, 0);
    amGrid->addWidget(Label20, 8, 1);
    Label22[0] = label(QStringLiteral("83.6 ～ 108.0 MHz"));
    Label22[1] = label(QStringLiteral("76.0 ～ 108.0 MHz"));
    Label22[1]->setVisible(false);
    fmGrid->addWidget(label(QStringLiteral("※設定範囲")), 8, 0);
    fmGrid->addWidget(Label22[0], 8, 1);
    fmGrid->addWidget(Label22[1], 9, 1);
    cmdStations = new QPushButton(QStringLiteral("局名の入力（オプション）"));
    presetGrid->addWidget(amBox, 0, 0);
    presetGrid->addWidget(fmBox, 0, 1);
    presetGrid->addWidget(cmdStations, 1, 0, 1, 2);

    // Status.
    auto [statusBox, statusGrid] = frame(QStringLiteral("ステータス"));
    lblEncState = label(QStringLiteral("待機中"));
    lblConnection = label(QStringLiteral("0"));
    lblRecording = label(QStringLiteral("REC"));
    lblRecording->setAutoFillBackground(true);
    QPalette lamp = lblRecording->palette();
    lamp.setColor(QPalette::Window, Qt::black);
    lblRecording->setPalette(lamp);
    frmDesign::setLabelColor(lblRecording, QColor(255, 255, 255));
    Command2 = new QPushButton(QStringLiteral("Start"));
    Command3 = new QPushButton(QStringLiteral("Stop"));
    Command3->setEnabled(false); // nothing runs yet
    lblLanAddr = label(QString());
    lblWanAddr = label(QString());
    cmdTest = new QPushButton(QStringLiteral("開く"));
    cmdReNew = new QPushButton(QStringLiteral("更新"));
    statusGrid->addWidget(lblEncState, 0, 0);
    statusGrid->addWidget(lblConnection, 0, 1);
    statusGrid->addWidget(Command2, 0, 2);
    statusGrid->addWidget(Command3, 0, 3);
    statusGrid->addWidget(lblRecording, 0, 4);
    statusGrid->addWidget(label(QStringLiteral("接続アドレス")), 1, 0);
    statusGrid->addWidget(label(QStringLiteral("LAN")), 2, 0);
    statusGrid->addWidget(lblLanAddr, 2, 1, 1, 2);
    statusGrid->addWidget(cmdTest, 2, 3);
    statusGrid->addWidget(label(QStringLiteral("インターネット")), 3, 0);
    statusGrid->addWidget(lblWanAddr, 3, 1, 1, 2);
    statusGrid->addWidget(cmdReNew, 3, 3);

    Command1 = new QPushButton(QStringLiteral("適用"));
    Command4 = new QPushButton(QStringLiteral("OK"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command4);
    buttons->addWidget(Command1);

    root->addWidget(audioBox, 0, 0);
    root->addWidget(modelBox, 1, 0);
    root->addWidget(qualityBox, 2, 0);
    root->addWidget(powerBox, 3, 0);
    root->addWidget(folderBox, 4, 0);
    root->addWidget(serverBox, 0, 1, 3, 1);
    root->addWidget(statusBox, 3, 1, 2, 1);
    root->addWidget(presetBox, 0, 2, 5, 1);
    root->addLayout(buttons, 5, 0, 1, 3);
}
