/*
 * Builds and runs the player's main window. The constructor fills in missing platform services,
 * creates the widgets and then connects them; Form_Load relies on all of that when it restores the
 * saved state. Status changes arrive as StatusModel signals and only update lamps, pictures and
 * texts, while the keys act through m_services, the browser or a request to the program's own web
 * server. A preset press is handled first as a toggle and then as a mouse release, and these two
 * share bPresetClicked, iCurPreset and bIgnorePresetClick to tell tuning from switching off.
 */
#include "player/frmdesign.h"

#include "app/systemdesktopshell.h"
#include "core/appcontext.h"
#include "core/numericvalue.h"
#include "core/presetids.h"
#include "core/settings.h"
#include "core/twips.h"
#include "platform/clock.h"
#include "platform/mediaplayer.h"
#include "platform/messagebox.h"
#include "platform/urlfetch.h"
#include "player/captionlabel.h"
#include "player/digitdisplay.h"
#include "player/frmtitle.h"
#include "player/playerservices.h"
#include "player/skin.h"
#include "player/trayicon.h"
#include "player/windowplacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>

namespace
{

const QString Loopback = QStringLiteral("http://127.0.0.1:");

// Only an empty setting falls back; any other text passes through unchanged, numeric or not.
QString portOr(const QString &port, const QString &fallback)
{
    return port.isEmpty() ? fallback : port;
}

QLabel *panelText(QWidget *parent, const QString &text, int pixelSize, bool bold)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QLabel *place(QWidget *parent, const QRect &geometry)
{
    auto *label = new QLabel(parent);
    label->setGeometry(geometry);
    return label;
}

// The skin's layout, in pixels.
constexpr QSize WindowSize(560, 222);
const QRect PanelRect(10, 34, 540, 116);
constexpr QSize FrequencyDigit(32, 54);
constexpr QSize ClockDigit(22, 36);
constexpr QSize DateDigit(11, 17);

} // namespace

// ShowClock calls this for seven lamps twice a second, so an unchanged colour returns before a
// palette is set and the label repainted.
void frmDesign::setLabelColor(QLabel *label, const QColor &color)
{
    if (label->palette().color(QPalette::WindowText) == color)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

frmDesign::frmDesign(AppContext &context, PlayerPlatform platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_ctx(context)
    , m_platform(platform)
{
    // A service handed in by the caller is used without taking ownership; only a missing one is
    // created and owned here. The media player is left out, since mediaPlayer creates it on first
    // use.
    if (!m_platform.fetcher) {
        m_ownFetcher = std::make_unique<NetworkUrlFetcher>();
        m_platform.fetcher = m_ownFetcher.get();
    }
    if (!m_platform.shell) {
        m_ownShell = std::make_unique<SystemDesktopShell>();
        m_platform.shell = m_ownShell.get();
    }
    if (!m_platform.tray) {
        m_ownTray = std::make_unique<SystemTrayIcon>();
        m_platform.tray = m_ownTray.get();
    }
    m_platform.tray->pressed = [this] { RestoreFromTray(); };

    setWindowTitle(QStringLiteral("Vantolo"));
    setWindowIcon(QIcon(skin::radioIcon(64)));
    setFixedSize(WindowSize);
    // The window takes the rounded shape of the radio's body.
    setMask(QRegion(skin::bodyOutline(WindowSize).toFillPolygon().toPolygon()));
    // Must run before the connections below, which use the button and label pointers that it
    // creates.
    buildSkin();
    windowplacement::keepReachable(this);

    Timer1 = new QTimer(this);
    // Half a second, so that the colon is visible for one tick and hidden for the next, which
    // makes one blink a second.
    Timer1->setInterval(500);
    Timer1->start();
    // Not started here: it runs only after HideToTray, and RestoreFromTray or its own last tick
    // stops it.
    timHideRetry = new QTimer(this);
    timHideRetry->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, &frmDesign::Timer1_Timer);
    connect(timHideRetry, &QTimer::timeout, this, &frmDesign::timHideRetry_Timer);

    connect(Command1, &QAbstractButton::clicked, this, &frmDesign::Command1_Click);
    connect(Command2, &QAbstractButton::clicked, this, &frmDesign::Command2_Click);
    connect(Command3, &QAbstractButton::clicked, this, &frmDesign::Command3_Click);
    connect(Command4, &QAbstractButton::clicked, this, &frmDesign::Command4_Click);
    connect(Command5, &QAbstractButton::clicked, this, &frmDesign::Command5_Click);
    connect(Command6, &QAbstractButton::clicked, this, &frmDesign::Command6_Click);
    connect(Command7, &QAbstractButton::clicked, this, &QWidget::close);
    connect(Command8, &QAbstractButton::clicked, this, &frmDesign::Command8_Click);
    connect(Command9[0], &QAbstractButton::clicked, this, [this] { Command9_Click(0); });
    connect(Command9[1], &QAbstractButton::clicked, this, [this] { Command9_Click(1); });
    connect(Command10, &QAbstractButton::clicked, this, &frmDesign::Command10_Click);
    for (int i = 0; i < PresetCount; ++i) {
        // toggled is used and not clicked, so that a selection made by selectPresetButton takes
        // the same way as one made with the mouse.
        connect(Option1[i], &QAbstractButton::toggled, this, [this, i](bool selected) {
            // selectOnly unchecks the previous preset, which raises toggled(false) for it; that
            // must not count as a click.
            if (!selected)
                return;
            // Done before the click handler, because that handler may run the event loop while it
            // fetches, and by then only one preset should be checked.
            selectOnly(i);
            Option1_Click(i);
        });
        connect(Option1[i], &PresetButton::mouseUp, this, [this, i] { Option1_MouseUp(i); });
    }
    connect(Label1, &CaptionLabel::changed, this, &frmDesign::freq);
    bindStatus();
}

void frmDesign::bindStatus()
{
    const StatusModel &status = m_ctx.status;
    connect(&status, &StatusModel::onAirChanged, this, &frmDesign::lblEncState_Change);
    // The count is passed on as text because lblConnection_Change works on a caption.
    connect(&status, &StatusModel::listenersChanged, this,
        [this](int count) { lblConnection_Change(QString::number(count)); });
    connect(&status, &StatusModel::wanAddressChanged, this, &frmDesign::lblWanAddr_Change);
    connect(&status, &StatusModel::recordingChanged, this,
        [this](bool lit) { setLabelColor(Label7, lit ? RedLit : RedUnlit); });
}

frmDesign::~frmDesign() = default;

void frmDesign::buildSkin()
{
    using Symbol = SkinButton::Symbol;
    Label8 = panelText(this, QStringLiteral("Vantolo"), 16, true);
    Label8->setGeometry(16, 7, 200, 22);
    setLabelColor(Label8, skin::Print);
    Command8 = new SkinButton(Symbol::Minimise, QStringLiteral("タスクトレイに格納"), this);
    Command8->setGeometry(498, 8, 24, 20);
    Command7 = new SkinButton(Symbol::Close, QStringLiteral("終了"), this);
    Command7->setGeometry(526, 8, 24, 20);

    // Frequency: four places, then band lamps, unit and station name.
    Image1 = skin::digitSet(FrequencyDigit, false, true);
    Image2 = skin::digitSet(FrequencyDigit, true, true);
    Image4 = skin::digitPicture(-1, false, FrequencyDigit, true);
    // The blank picture, shown in any place that has no digit.
    for (int k = 0; k < 4; ++k) {
        // Index 0 is the rightmost place, as in frequencyGlyphs: k = 0 lands at x = 22 + 3 * 36 =
        // 130 and k = 3 at x = 22.
        Image3[k] = place(this, QRect(QPoint(22 + (3 - k) * 36, 44), FrequencyDigit));
        Image3[k]->setPixmap(Image4);
    }
    // A hidden label that holds the frequency as text; the visible digits are the Image3 pictures.
    // The text given here raises no changed signal, so those stay blank until a different text is
    // set.
    Label1 = new CaptionLabel(QStringLiteral("108.5"), this);
    Label1->hide();
    Label10[0] = new LampLabel(QStringLiteral("AM"), this);
    Label10[0]->setGeometry(172, 46, 34, 16);
    Label10[1] = new LampLabel(QStringLiteral("FM"), this);
    Label10[1]->setGeometry(210, 46, 34, 16);
    setLabelColor(Label10[0], UnlitLamp);
    setLabelColor(Label10[1], LitLamp);
    Label2[0] = panelText(this, QStringLiteral("MHz"), 18, true);
    Label2[0]->setGeometry(174, 74, 80, 26);
    lblStation = panelText(this, QStringLiteral("Station"), 14, true);
    lblStation->setGeometry(22, 104, 232, 18);
    for (QLabel *l : { Label2[0], lblStation })
        setLabelColor(l, LitLamp);

    // Clock hh:mm ss and date yyyy mm dd.
    Image5 = skin::digitSet(ClockDigit, false, false);
    Image8 = skin::digitSet(DateDigit, false, false);
    // Digits of a pair are 24 pixels apart. The wider step from 292 to 328 leaves room for the
    // colon, which sits at x = 316, just after the second digit ends at 314.
    const int clockX[6] = { 268, 292, 328, 352, 386, 410 };
    for (int k = 0; k < 6; ++k)
        Image7[k] = place(this, QRect(QPoint(clockX[k], 44), ClockDigit));
    Image12 = place(this, QRect(316, 44, 10, ClockDigit.height()));
    Image12->setPixmap(skin::colonPicture(Image12->size()));
    // The gaps after the fourth and the sixth digit hold the separators that paintEvent draws at
    // fixed positions, so both places must change together.
    const int dateX[8] = { 268, 281, 294, 307, 328, 341, 362, 375 };
    for (int k = 0; k < 8; ++k)
        Image10[k] = place(this, QRect(QPoint(dateX[k], 84), DateDigit));

    // Status lamps and listener pictures.
    Label6 = new LampLabel(QStringLiteral("Encode"), this);
    Label6->setGeometry(448, 46, 88, 18);
    Label7 = new LampLabel(QStringLiteral("Record"), this);
    Label7->setGeometry(448, 68, 88, 18);
    setLabelColor(Label6, RedUnlit);
    setLabelColor(Label7, RedUnlit);
    const QString listenerNames[] = { QStringLiteral("聴取者1人"), QStringLiteral("聴取者2人"),
        QStringLiteral("聴取者3人以上") };
    for (int i = 0; i < 3; ++i) {
        // All three pictures lie on the same spot; lblConnection_Change shows one of them at most.
        Picture2[i] = place(this, QRect(448, 88, 54, 16));
        Picture2[i]->setPixmap(skin::listenerPicture(i + 1, Picture2[i]->size()));
        Picture2[i]->setAccessibleName(listenerNames[i]);
        Picture2[i]->hide();
    }

    // Weekday lamps and the Internet address.
    static const char *const days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    // Index 0 is Sunday, which has the red colours; ShowClock counts the lamps the same way.
    for (int k = 0; k < 7; ++k) {
        Label5[k] = new LampLabel(QString::fromLatin1(days[k]), this);
        Label5[k]->setGeometry(268 + k * 38, 106, 34, 16);
        setLabelColor(Label5[k], k == 0 ? RedUnlit : UnlitLamp);
    }
    Label9 = panelText(this, QStringLiteral("http://"), 12, false);
    Label9->setGeometry(22, 128, 516, 16);
    setLabelColor(Label9, LitLamp);

    // Keys: 16 presets in two rows, then the buttons.
    for (int i = 0; i < PresetCount; ++i) {
        Option1[i] = new PresetButton(presetId(i), this);
        // Eight keys to a row: preset index 9 falls in column 1 of row 1, at x = 12 + 43 = 55 and
        // y = 160 + 30 = 190.
        Option1[i]->setGeometry(12 + (i % 8) * 43, 160 + (i / 8) * 30, 40, 26);
    }
    Command10 = new SkinButton(Symbol::Record, QStringLiteral("今すぐ録音開始"), this);
    Command2 = new SkinButton(Symbol::Stop, QStringLiteral("録音終了"), this);
    Command9[1] = new SkinButton(Symbol::Mute, QStringLiteral("音声ミュート"), this);
    Command9[0] = new SkinButton(Symbol::Unmute, QStringLiteral("ミュート解除"), this);
    Command5 = new SkinButton(Symbol::Sleep, QStringLiteral("パソコンを休止状態にします"), this);
    Command3 = new SkinButton(Symbol::Files, QStringLiteral("録音済みファイルの再生"), this);
    Command4 = new SkinButton(Symbol::Timer, QStringLiteral("タイマー録音設定"), this);
    Command6 = new SkinButton(Symbol::Web, QStringLiteral("ブラウザで接続"), this);
    Command1 = new SkinButton(Symbol::Settings, QStringLiteral("設定画面を表示"), this);
    const std::array<std::array<SkinButton *, 4>, 2> keys { {
        { Command10, Command2, Command9[1], Command5 },
        { Command3, Command4, Command6, Command1 },
    } };
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
            keys[row][col]->setGeometry(370 + col * 45, 160 + row * 30, 40, 26);
    // The unmute key lies exactly over the mute key, and Command9_Click shows one and hides the
    // other.
    Command9[0]->setGeometry(Command9[1]->geometry());
    Command9[0]->hide();
    Command5->hide();
    // Tab walks the body as it reads: the two small buttons at the top, the
    // presets, then the keys row by row.
    QList<QWidget *> tabOrder { Command8, Command7 };
    // Both mute keys are in the chain. Qt skips hidden widgets when Tab is pressed, so whichever
    // is visible keeps the same position in the order.
    tabOrder << QList<QWidget *>(Option1.begin(), Option1.end()) << Command10 << Command2
             << Command9[1] << Command9[0] << Command5 << Command3 << Command4 << Command6
             << Command1;
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // Buttons without a tooltip keep their accessible name only.
    for (SkinButton *b :
        { Command1, Command2, Command3, Command4, Command5, Command6, Command9[1], Command10 })
        b->setToolTip(b->accessibleName());
}

void frmDesign::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 0, 0, height());
    body.setColorAt(0, skin::Body.lighter(125));
    body.setColorAt(1, skin::Body.darker(130));
    p.setPen(QPen(QColor(10, 10, 12), 1));
    p.setBrush(body);
    // The path is one pixel smaller than the window and shifted by half a pixel, so that the
    // one-pixel outline runs through pixel centres and is not cut off at the right and bottom
    // edges.
    p.drawPath(skin::bodyOutline(size() - QSize(1, 1)).translated(0.5, 0.5));
    p.setPen(QPen(skin::PanelEdge, 2));
    p.setBrush(skin::Panel);
    p.drawRoundedRect(QRectF(PanelRect), 6, 6);
    // Separators of the date.
    p.setPen(Qt::NoPen);
    p.setBrush(skin::SegmentOn);
    // The dots sit near the foot of the date digits, at y = 84 + 17 - 2 = 99. Their x values fall
    // between the digits ending at 318 and 352 and those starting at 328 and 362.
    for (int x : { 321, 355 })
        p.drawEllipse(QPointF(x, 84 + DateDigit.height() - 2), 1.6, 1.6);
    // A groove between the display and the keys.
    p.setPen(QPen(QColor(20, 20, 24), 1));
    p.drawLine(14, 154, width() - 14, 154);
}

void frmDesign::Form_Load()
{
    const IniEdit &ini = m_ctx.ini;
    // The position is stored in twips; Form_QueryUnload writes it with the opposite conversion.
    const int top = twips::toPixels(ini.get(settings::PlayerWindowTop));
    const int left = twips::toPixels(ini.get(settings::PlayerWindowLeft));
    // Negative coordinates are raised to 0 before the window is placed.
    windowplacement::restorePosition(this, QPoint(std::max(left, 0), std::max(top, 0)));
    ShowClock();
    // -1 stands for no tuned preset. It equals no button index, so a mouse release cannot be taken
    // for switching a station off.
    m_ctx.iCurPreset = -1;
    // Goes through the click handler so that keys, player and setting agree. Without a saved mute
    // nothing needs doing, as buildSkin already shows the mute key, and the media player is not
    // created yet.
    if (ini.get(settings::Mute) == QLatin1String("1"))
        Command9_Click(1);
    for (int i = 0; i < PresetCount; ++i)
        Option1[i]->setToolTip(ini.get(settings::stationName(i)));
}

void frmDesign::loadAndShow()
{
    Form_Load();
    show();
}

void frmDesign::showStation(const QString &frequency, const QString &name)
{
    Label1->setText(frequency);
    lblStation->setText(name);
}

void frmDesign::showStationNames(const QStringList &names)
{
    // A shorter list leaves the remaining tooltips as they are, and names beyond the last preset
    // are ignored.
    for (int i = 0; i < PresetCount && i < names.size(); ++i)
        Option1[i]->setToolTip(names.at(i));
}

void frmDesign::Form_QueryUnload()
{
    IniEdit &ini = m_ctx.ini;
    const QPoint at = windowplacement::savedPosition(this);
    ini.put(settings::PlayerWindowTop, twips::fromPixels(at.y()));
    ini.put(settings::PlayerWindowLeft, twips::fromPixels(at.x()));
    if (m_services) {
        // The web port is passed as saved, while an empty streaming port becomes 3032, the same
        // fallback that playback uses.
        m_services->DeleteMappingPort(ini.get(settings::WebPort), QStringLiteral("TCP"));
        m_services->DeleteMappingPort(
            portOr(ini.get(settings::StreamingPort), QStringLiteral("3032")),
            QStringLiteral("TCP"));
        if (m_ctx.bEncoding)
            m_services->stopEncoder();
        m_services->CloseDevice();
        // The hidden address-fetch window has no stand-in to unload: the address
        // lookup that replaces it is part of the program and ends with it.
    }
    if (m_hiddenInTray)
        m_platform.tray->remove();
    // Without services there is no settings window to unload, so the application is told to quit
    // directly.
    if (m_services)
        m_services->unloadSettingsWindow();
    else
        QCoreApplication::quit();
}

void frmDesign::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Another close event can arrive while unloading is under way; it is accepted, but the port
    // mappings, encoder and device must not be dealt with twice.
    if (m_unloading)
        return;
    m_unloading = true;
    Form_QueryUnload();
}

// Creates the player on first use and may return null, so callers test the result. After a null
// result the next call tries again.
MediaPlayer *frmDesign::mediaPlayer()
{
    if (!m_platform.mediaPlayer) {
        m_ownPlayer = mediaplayer::create();
        m_platform.mediaPlayer = m_ownPlayer.get();
    }
    return m_platform.mediaPlayer;
}

void frmDesign::Command1_Click()
{
    if (m_services)
        m_services->showSettingsWindow();
}

void frmDesign::Command2_Click()
{
    if (m_services)
        m_services->ManualRecordingStop();
}

void frmDesign::Command3_Click()
{
    openPage(QStringLiteral("/filelist.asp"));
}

void frmDesign::Command4_Click()
{
    openPage(QStringLiteral("/reserves.asp"));
}

void frmDesign::Command5_Click()
{
    if (m_services)
        m_services->sleepNow();
}

void frmDesign::Command6_Click()
{
    // An empty page adds no path, so the browser opens the server's root.
    openPage(QString());
}

void frmDesign::openPage(const QString &page)
{
    if (!m_services)
        return;
    if (!m_ctx.bWebListening)
        m_services->Apply();
    // The LAN address is only tested here as a sign that an address was obtained; the page itself
    // is opened over loopback.
    if (m_ctx.status.lanAddress().isEmpty()) {
        MessageRequest warning;
        warning.text = QStringLiteral("IPアドレスの取得に失敗しました。");
        warning.icon = MessageRequest::Exclamation;
        m_ctx.platform.messages->show(warning);
        return;
    }
    // The port goes in as saved; there is no default here.
    m_platform.shell->openUrl(Loopback + m_ctx.ini.get(settings::WebPort) + page);
}

// index names the pressed key, 1 for mute and 0 for unmute, so the state is set and not toggled,
// and a repeated call changes nothing. The choice is saved even when there is no player.
void frmDesign::Command9_Click(int index)
{
    m_muted = index == 1;
    Command9[1]->setVisible(!m_muted);
    Command9[0]->setVisible(m_muted);
    if (MediaPlayer *player = mediaPlayer())
        player->setMute(m_muted);
    m_ctx.ini.put(settings::Mute, m_muted ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmDesign::Command10_Click()
{
    // Playback ends before the checks below, so it also stops when no station is selected.
    if (MediaPlayer *player = mediaPlayer())
        player->close();
    const bool anySelected = std::any_of(
        Option1.begin(), Option1.end(), [](PresetButton *b) { return b->isChecked(); });
    if (!anySelected) {
        MessageRequest info;
        info.text = QStringLiteral("放送局を選択してください。");
        info.icon = MessageRequest::Information;
        m_ctx.platform.messages->show(info);
        return;
    }
    // The dialog is modal and comes before the encoder is touched, so a stream on air goes on
    // while it is open.
    frmTitle title(m_ctx.strRecTitle, this);
    title.exec();
    if (!m_services)
        return;
    if (m_ctx.bEncoding)
        m_services->stopEncoder();
    m_services->ManualRecording();
    // The player was closed at the start and is now pointed at the local stream again.
    if (MediaPlayer *player = mediaPlayer())
        player->setUrl(
            Loopback + portOr(m_ctx.ini.get(settings::StreamingPort), QStringLiteral("3032")));
}

// Exclusivity is kept by hand: in an exclusive Qt button group the checked button cannot be
// unchecked, which Option1_MouseUp has to do.
void frmDesign::selectOnly(int index)
{
    for (int i = 0; i < PresetCount; ++i)
        if (i != index && Option1[i]->isChecked())
            Option1[i]->setChecked(false);
}

void frmDesign::Option1_Click(int index)
{
    IniEdit &ini = m_ctx.ini;
    // Set before the check for program selections, so the station name follows those as well.
    lblStation->setText(ini.get(settings::stationName(index)));
    if (m_services && m_ctx.status.applyPending())
        m_services->Apply();
    // A selection made by the program itself sends no tuning request.
    if (takeProgramPresetClick(m_ctx))
        return;

    // Tells the mouse release that ends this press that a station has just been chosen; without it
    // Option1_MouseUp could switch the same station off at once.
    bPresetClicked = true;
    // The old stream is closed before the tuning request, and the player is reopened only after an
    // answer has come.
    MediaPlayer *player = mediaPlayer();
    if (player)
        player->close();
    const QString webPort = portOr(ini.get(settings::WebPort), QStringLiteral("3031"));
    const QString streamPort = portOr(ini.get(settings::StreamingPort), QStringLiteral("3032"));
    const QString url = Loopback + webPort + QStringLiteral("/default.asp?") + presetField(index)
        + QLatin1Char('=') + presetId(index);
    // Preset 0 is shown from its saved setting before the request goes out; for the other presets
    // nothing is shown at this point.
    if (index == 0)
        showTunedPreset(m_ctx, *this, 0, ini.get(settings::preset(0)));
    // Our own web server answers this request while the fetch runs the event loop.
    if (m_platform.fetcher->fetch(url).isEmpty())
        return;
    // Reached only with a non-empty answer. After a failed request the player stays closed, while
    // the button keeps its selection.
    if (player)
        player->setUrl(Loopback + streamPort);
    // This blocks the window thread, so no input or repaint is handled for a tenth of a second.
    QThread::msleep(100);
}

// Switches a station off when its key is pressed again. On the first press of preset 3,
// Option1_Click sets bPresetClicked, and the release only clears it. On the next press no new
// selection is made, so with iCurPreset at 3 the release unchecks the key, closes the player,
// stops the encoder and sets iCurPreset to -1.
void frmDesign::Option1_MouseUp(int index)
{
    if (bPresetClicked) {
        bPresetClicked = false;
        return;
    }
    // Raised for the whole switching-off, including the pause, and lowered at the end. A return
    // added in between would leave it raised.
    m_ctx.bIgnorePresetClick = true;
    if (m_ctx.iCurPreset == index) {
        Option1[index]->setChecked(false);
        // Drawn at once, because closing the player, stopping the encoder and the pause below all
        // keep the event loop from repainting.
        Option1[index]->repaint();
        if (MediaPlayer *player = mediaPlayer())
            player->close();
        if (m_services)
            m_services->stopEncoder();
        m_ctx.iCurPreset = -1;
    }
    QThread::msleep(50);
    m_ctx.bIgnorePresetClick = false;
}

void frmDesign::selectPresetButton(int index)
{
    // As with option buttons, the click runs only when this changes the selection.
    Option1[index]->setChecked(true);
}

void frmDesign::setFrequencyText(const QString &text)
{
    // Setting the hidden label is enough: its changed signal leads to freq, and an equal text
    // redraws nothing.
    Label1->setText(text);
}

void frmDesign::showBand(Band band)
{
    const bool am = band == Band::AM;
    setLabelColor(Label10[0], am ? LitLamp : UnlitLamp);
    setLabelColor(Label10[1], am ? UnlitLamp : LitLamp);
    Label2[0]->setText(am ? QStringLiteral("KHz") : QStringLiteral("MHz"));
}

void frmDesign::freq(const QString &strFreq)
{
    const std::array<FrequencyGlyph, 4> glyphs = frequencyGlyphs(strFreq);
    for (int k = 0; k < 4; ++k) {
        const FrequencyGlyph &g = glyphs[k];
        // The blank case is tested first, since a digit of -1 must not be used as an index into
        // the picture sets.
        Image3[k]->setPixmap(g.digit < 0 ? Image4 : g.point ? Image2[g.digit] : Image1[g.digit]);
    }
}

void frmDesign::tokei()
{
    const QString time = m_ctx.platform.clock->now().toString(QStringLiteral("HH:mm:ss"));
    // Places of the digits in the text, leaving out the colons at 2 and 5: "09:41:07" gives 0, 9,
    // 4, 1, 0, 7.
    const int chars[6] = { 0, 1, 3, 4, 6, 7 };
    for (int k = 0; k < 6; ++k)
        Image7[k]->setPixmap(Image5[time.at(chars[k]).digitValue()]);
}

void frmDesign::hiduke()
{
    const QString date = m_ctx.platform.clock->now().toString(QStringLiteral("yyyy/MM/dd"));
    // Positions 4 and 7 hold the slashes; their digitValue would be -1, which is no index into
    // Image8.
    const int chars[8] = { 0, 1, 2, 3, 5, 6, 8, 9 };
    for (int k = 0; k < 8; ++k)
        Image10[k]->setPixmap(Image8[date.at(chars[k]).digitValue()]);
}

void frmDesign::ShowClock()
{
    tokei();
    hiduke();
    // Sunday = 1 .. Saturday = 7.
    const int w = m_ctx.platform.clock->now().date().dayOfWeek() % 7 + 1;
    // Qt numbers Monday 1 to Sunday 7, so Sunday gives 7 % 7 + 1 = 1 and Wednesday 4. The lamp
    // index is one less, which lights lamp 3 on a Wednesday.
    setLabelColor(Label5[0], w == 1 ? RedLit : RedUnlit);
    for (int k = 1; k < 7; ++k)
        setLabelColor(Label5[k], k == w - 1 ? LitLamp : UnlitLamp);
}

void frmDesign::Timer1_Timer()
{
    ShowClock();
    // isHidden reads the label's own flag, so the colon keeps alternating while the window is in
    // the tray. isVisible would be false there whatever the flag says.
    Image12->setHidden(!Image12->isHidden());
}

// Only success is recorded, so a later failed attempt does not erase an earlier one; HideToTray
// clears the flag before its first attempt.
void frmDesign::addTrayIcon()
{
    if (m_platform.tray->add())
        m_trayIconShown = true;
}

void frmDesign::HideToTray()
{
    m_trayIconShown = false;
    addTrayIcon();
    // The window is hidden even when the icon could not be added yet; the retry timer makes
    // further attempts and brings the window back if none succeeds.
    hide();
    m_hiddenInTray = true;
    m_ctx.ini.put(settings::HiddenInTray, QStringLiteral("1"));
    timHideRetry->start();
}

void frmDesign::timHideRetry_Timer()
{
    // Counting from 0, the ticks at 5, 10 and 15 seconds each try to add the icon, also when it is
    // already there, and the tick at 20 seconds decides.
    if (m_hideRetryCount < 3) {
        ++m_hideRetryCount;
        addTrayIcon();
        return;
    }
    timHideRetry->stop();
    m_hideRetryCount = 0;
    // Without a notification area nothing could bring the window back.
    if (m_hiddenInTray && !m_trayIconShown)
        RestoreFromTray();
}

void frmDesign::RestoreFromTray()
{
    // Stopped first, since a later tick would add the icon again although the window is visible.
    timHideRetry->stop();
    m_platform.tray->remove();
    showNormal();
    m_hiddenInTray = false;
    m_ctx.ini.put(settings::HiddenInTray, QStringLiteral("0"));
    // Gives the events caused by showNormal a chance to be handled before activation is requested.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    activateWindow();
}

void frmDesign::mousePressEvent(QMouseEvent *event)
{
    m_dragStart = event->position().toPoint();
    m_dragging = true;
}

void frmDesign::mouseMoveEvent(QMouseEvent *event)
{
    // Both points are relative to the window, which follows the pointer. After a press at (100,
    // 10), a move to (105, 12) shifts the window by (5, 2), and the pointer is then back at (100,
    // 10) inside it, so m_dragStart stays valid.
    if (m_dragging)
        move(pos() + event->position().toPoint() - m_dragStart);
}

void frmDesign::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

void frmDesign::lblConnection_Change(const QString &caption)
{
    // No picture has index -1, so passing that hides all three.
    auto showOnly = [this](int shown) {
        for (int i = 0; i < 3; ++i)
            Picture2[i]->setVisible(i == shown);
    };
    if (caption == QLatin1String("0"))
        showOnly(-1);
    if (caption == QLatin1String("1"))
        showOnly(0);
    if (caption == QLatin1String("2"))
        showOnly(1);
    // Three or more listeners share the last picture, so 5 shows the same one as 3. A caption that
    // meets none of the four tests leaves the pictures unchanged.
    if (numericValue(caption) >= 3)
        showOnly(2);
}

void frmDesign::lblEncState_Change()
{
    // The state is read from the model and not taken from the signal's argument.
    const bool onAir = m_ctx.status.onAir();
    setLabelColor(Label6, onAir ? RedLit : RedUnlit);
    // The selected preset stays the tuned station when the stream ends; its
    // lamp only dims until the stream is on air again.
    for (PresetButton *preset : Option1)
        preset->setOnAir(onAir);
}

void frmDesign::lblWanAddr_Change()
{
    // The tooltip gets the LAN address as it is known at this moment; bindStatus connects no
    // signal for changes of that address.
    const QString &wan = m_ctx.status.wanAddress();
    Label9->setText(wan);
    Label9->setToolTip(
        QStringLiteral("LAN：") + m_ctx.status.lanAddress() + QStringLiteral("  WAN：") + wan);
}
