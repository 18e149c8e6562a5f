#pragma once

#include "player/captionlabel.h"
#include "player/skin.h"
#include "radio/tunedisplay.h"
#include "settings/windowviews.h"

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <array>
#include <memory>

class AppContext;
class DesktopShell;
class MediaPlayer;
class PlayerServices;
class QTimer;
class TrayIcon;
class UrlFetcher;

// The platform parts of the player window. A part left null is made by the
// window itself: libmpv, the network fetch, the desktop shell, the system tray.
struct PlayerPlatform {
    MediaPlayer *mediaPlayer = nullptr;
    UrlFetcher *fetcher = nullptr;
    DesktopShell *shell = nullptr;
    TrayIcon *tray = nullptr;
};

// The player window: preset buttons, frequency and clock display, lamps and
// the buttons that the person at the PC uses. Closing it ends the program.
class frmDesign : public QWidget, public TuneDisplay, public PlayerView
{
    Q_OBJECT
public:
    explicit frmDesign(AppContext &context, PlayerPlatform platform = {});
    ~frmDesign() override;

    // What the window asks of the rest of the program; set once at start.
    void setServices(PlayerServices *services) { m_services = services; }

    // Position, clock, preset state, mute setting and preset tooltips.
    void Form_Load();
    // PlayerView
    void loadAndShow() override;
    void showStation(const QString &frequency, const QString &name) override;

    // The preset buttons' tooltips: the station names in preset order.
    void showStationNames(const QStringList &names);
    // The program's exit sequence; the window then closes.
    void Form_QueryUnload();

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command8_Click() { HideToTray(); }
    // Mute (index 1) or unmute (index 0); exactly one of the two buttons shows.
    void Command9_Click(int index);
    void Command10_Click();

    // A preset button was selected, by the user or by the tune routine.
    void Option1_Click(int index);
    // A mouse button was released over preset button `index`.
    void Option1_MouseUp(int index);

    // The digit display and the clock.
    void freq(const QString &strFreq);
    void tokei();
    void hiduke();
    void Timer1_Timer();

    // The notification area.
    void HideToTray();
    void RestoreFromTray();
    void timHideRetry_Timer();
    bool hiddenInTray() const { return m_hiddenInTray; }

    // The program's status as the settings window shows it, mirrored here on
    // every change of the status model (bound at construction).
    void lblConnection_Change(const QString &caption);
    void lblEncState_Change();
    void lblWanAddr_Change();

    // What the tune routine shows.
    void selectPresetButton(int index) override;
    void setFrequencyText(const QString &text) override;
    void showBand(Band band) override;

    SkinButton *Command1; // settings window
    SkinButton *Command2; // stop a manual recording
    SkinButton *Command3; // recorded files in the browser
    SkinButton *Command4; // reservations in the browser
    SkinButton *Command5; // sleep now; visible while wake-up is on
    SkinButton *Command6; // root page in the browser
    SkinButton *Command7; // close
    SkinButton *Command8; // hide to the notification area
    std::array<SkinButton *, 2> Command9; // [1] mute, [0] unmute
    SkinButton *Command10; // record now
    std::array<PresetButton *, 16> Option1; // presets AM1..AM8, FM1..FM8
    CaptionLabel *Label1; // frequency text; drawn by the digit places
    std::array<QLabel *, 1> Label2; // unit
    std::array<QLabel *, 2> Label10; // band lamps AM, FM
    QLabel *lblStation;
    std::array<QLabel *, 7> Label5; // weekday lamps
    QLabel *Label6; // on-air lamp
    QLabel *Label7; // recording lamp
    QLabel *Label8; // product name
    QLabel *Label9; // Internet address
    std::array<QLabel *, 3> Picture2; // listener pictures: 1, 2, 3 or more
    QTimer *Timer1;
    QTimer *timHideRetry;

    // Digit pictures: frequency (plain and with a point), blank place, clock, date.
    std::array<QPixmap, 10> Image1;
    std::array<QPixmap, 10> Image2;
    QPixmap Image4;
    std::array<QPixmap, 10> Image5;
    std::array<QPixmap, 10> Image8;
    // Places: frequency (index 0 rightmost), clock hh mm ss, date yyyy mm dd.
    std::array<QLabel *, 4> Image3;
    std::array<QLabel *, 6> Image7;
    std::array<QLabel *, 8> Image10;
    QLabel *Image12; // blinks once a second

    bool muted() const { return m_muted; }
    bool bPresetClicked = false;

    // Colours of the red lamps.
    static inline const QColor LitLamp { 192, 192, 255 };
    static inline const QColor UnlitLamp { 0, 0, 128 };
    static inline const QColor RedLit { 255, 0, 0 };
    static inline const QColor RedUnlit { 128, 0, 0 };
    static void setLabelColor(QLabel *label, const QColor &color);

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildSkin();
    void bindStatus();
    void ShowClock();
    void openPage(const QString &page);
    void selectOnly(int index);
    void addTrayIcon();
    MediaPlayer *mediaPlayer();

    AppContext &m_ctx;
    PlayerServices *m_services = nullptr;
    PlayerPlatform m_platform;
    std::unique_ptr<MediaPlayer> m_ownPlayer;
    std::unique_ptr<UrlFetcher> m_ownFetcher;
    std::unique_ptr<DesktopShell> m_ownShell;
    std::unique_ptr<TrayIcon> m_ownTray;
    bool m_muted = false;
    bool m_unloading = false;
    bool m_hiddenInTray = false;
    bool m_trayIconShown = false;
    int m_hideRetryCount = 0;
    bool m_dragging = false;
    QPoint m_dragStart;
};
