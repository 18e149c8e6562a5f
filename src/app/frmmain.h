#pragma once

#include "encoder/encoderview.h"

#include <QWidget>

#include <array>

class AppContext;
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

// The settings window: every editing control of the program's settings, the
// status labels, and the timers that the subsystems host here. Control names are
// the program's established ones (Combo1, Text1, ...), so behaviour and code read alike.
class frmMain : public QWidget, public EncoderView
{
    Q_OBJECT
public:
    frmMain(AppContext &context, frmDesign &player);
    ~frmMain() override;

    // The start-up sequence. False when the program must end (its message shown).
    bool Form_Load(Subsystems &subsystems, InstanceLock &instanceLock);

    // Fills both port lists with the free ports 3031..3130 and selects the saved ones.
    void ListFreePorts();

    // EncoderView
    void showEncoderState(bool onAir) override;
    void showClientCount(int count) override;
    void setStartEnabled(bool enabled) override;
    void setStopEnabled(bool enabled) override;
    bool denySleepTicked() const override;

    // lblRecording: red while a recording runs, white otherwise.
    void setRecordingLamp(bool lit);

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
    QLabel *lblLanAddr;
    QLabel *lblWanAddr;
    QLabel *lblEncState;
    QLabel *lblConnection;
    QLabel *lblRecording; // recording lamp
    QPushButton *Command1; // Apply; enabled exactly while changes are unsaved
    QPushButton *Command2; // encoder Start
    QPushButton *Command3; // encoder Stop
    QPushButton *Command4; // OK
    QAction *MSleep; // sleep now; visible while wake-up is on

    QTimer *timHideRetry;

    // Web credentials in force (copied from the boxes at start-up and Apply).
    QString strWebUser;
    QString strWebPass;
    // True only while start-up ticks the wake-up box.
    bool bLoading = false;

    // The initial text of the password box: a setting shipped beside the program.
    static QString initialPassword(const QString &programDir);

private:
    void buildControls();
    void chooseAudioDevice();
    static void fillBox(QComboBox *box, const QStringList &items, const QString &shown);
    void showRadioModel();
    void loadPresets();
    void showAddress(QLabel *label, const QString &address, const QString &failure);

    AppContext &m_ctx;
    frmDesign &m_player;
};
