#pragma once

#include "app/valuelabel.h"
#include "settings/windowviews.h"

#include <QPointer>
#include <QWidget>

#include <array>

class AppContext;
class frmAbout;
class frmDesign;
class InstanceLock;
class Subsystems;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QAction;
class QPushButton;
class QTimer;
class QMenu;
class SettingsWindowExit;

// The settings window: every editing control of the program's settings, the
// status labels, and the timers that the subsystems host here. Control names are
// the program's established ones (Combo1, Text1, ...), so behaviour and code read alike.
class frmMain : public QWidget, public SettingsView
{
    Q_OBJECT
public:
    frmMain(AppContext &context, frmDesign &player);
    ~frmMain() override;

    // Runs the start-up sequence over this window. False when the program must
    // end (its message shown, or its end asked for while start-up waited). The
    // subsystems serve the window's handlers from then on.
    bool Form_Load(Subsystems &subsystems, InstanceLock &instanceLock);

    // Apply: saves what the window shows and puts it in force; nothing is
    // pending afterwards unless the same port was given twice.
    void Command1_Click();
    // OK: applies pending changes and hides the window.
    void Command4_Click();
    // Reloads the preset boxes from the settings, leaving Apply as it was.
    void ReadPreset();
    bool CheckRecordFolder();
    // The folder the user picked; empty when cancelled.
    QString BrowseForFolder();

    // Control handlers.
    void Combo1_Click();
    void Combo2_Click();
    void Combo3_Click();
    void portBox_Click(); // Combo4 and Combo5
    void Text1_LostFocus(int index);
    void Command5_Click();
    void cmdReNew_Click();
    void cmdTest_Click();
    void cmdStations_Click();

    // The encoder's Start and Stop buttons, and the deny-sleep box as archive runs read it.
    void setStartEnabled(bool enabled);
    void setStopEnabled(bool enabled);
    bool denySleepTicked() const;

    void chkDenySleep_Click();
    void chkWakeUp_Click();

    AppContext &context() { return m_ctx; }
    frmDesign &player() { return m_player; }

    QComboBox *Combo1; // audio capture device
    QComboBox *Combo2; // radio model
    std::array<QLabel *, 2> Label22; // FM range of the model
    QLabel *Label20; // AM range note
    QComboBox *Combo3; // quality
    QComboBox *Combo4; // web server port
    QComboBox *Combo5; // streaming port
    QComboBox *Combo6; // streaming connection limit
    QLineEdit *txtUser;
    QLineEdit *txtPass;
    QLabel *lblNewPass; // the password a first start made, while the box holds it
    QCheckBox *Check1; // UPnP port mapping
    QCheckBox *chkDenySleep;
    QCheckBox *chkWakeUp;
    QCheckBox *chkSleep;
    QLineEdit *txtLoc; // recording folder
    QPushButton *Command5; // folder picker
    std::array<QLineEdit *, 16> Text1; // presets AM1..AM8, FM1..FM8
    QPushButton *cmdStations;
    QPushButton *cmdTest;
    QPushButton *cmdReNew;
    // Labels that show a value; screen readers read it with its caption.
    ValueLabel *lblLanAddr;
    ValueLabel *lblWanAddr;
    ValueLabel *lblEncState;
    ValueLabel *lblConnection;
    QLabel *lblRecording; // recording lamp
    QPushButton *Command1; // Apply; enabled exactly while changes are pending
    QPushButton *Command2; // encoder Start
    QPushButton *Command3; // encoder Stop
    QPushButton *Command4; // OK
    QAction *MSleep; // sleep now; visible while wake-up is on

    QTimer *timHideRetry;

    // True only while start-up ticks the wake-up box.
    bool bLoading = false;

    // The initial text of the password box: a setting shipped beside the program.
    static QString initialPassword(const QString &programDir);
    // The password this start made in place of the shipped one; empty when it made none.
    const QString &madePassword() const { return m_madePassword; }

    // --- Closing, help and the about box (frmmainclose.cpp) ---
    // What the close and unload steps ask of the rest of the program; set once at
    // start. Closing the window, whatever its cause, then runs both steps and ends
    // the program.
    void setExitSteps(SettingsWindowExit *exitSteps) { m_exitSteps = exitSteps; }
    void MHelp1_Click();
    void MVersion_Click();
    // The about box while it is open.
    frmAbout *aboutBox() const;

    QMenu *MHelp;
    QAction *MHelp1; // help contents
    QAction *MVersion; // about box

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SettingsWindowExit *m_exitSteps = nullptr;
    QPointer<frmAbout> m_aboutBox;
    // --- end of closing, help and the about box ---

    // SettingsView (frmmainview.cpp)
    QPoint windowPosition() const override;
    void moveWindow(const QPoint &topLeft) override;
    void showWindow() override;
    void hideWindow() override;
    void restoreWindowState() override;
    void addDevices(const QStringList &devices) override;
    QString deviceText() const override;
    void setDeviceText(const QString &text) override;
    void showRadioModel(RadioModel model) override;
    void showQualities(const QStringList &qualities, const QString &shown) override;
    void showPorts(const QStringList &freePorts, const QString &webPort,
        const QString &streamingPort) override;
    QString webPortText() const override;
    QString user() const override;
    void setUser(const QString &user) override;
    QString password() const override;
    void setPassword(const QString &password) override;
    void putNewPassword(const QString &password) override;
    void tickSleep() override;
    void tickWakeUp() override;
    void showDenySleep(bool ticked, bool enabled) override;
    void showRecordingFolder(const QString &folder) override;
    void showPresets(const std::array<QString, PresetCount> &presets) override;
    void showConnectionLimit(const QString &limit) override;
    void showMapping(bool ticked) override;

private:
    void buildControls();
    void connectHandlers();
    // The status labels and Apply follow the status model.
    void bindStatus();
    void showEncoderState(bool onAir);
    void armApply();
    void showFmRange(int note);
    static void fillBox(QComboBox *box, const QStringList &items, const QString &shown);

    AppContext &m_ctx;
    frmDesign &m_player;
    Subsystems *m_subsystems = nullptr;
    QString m_madePassword;
};
