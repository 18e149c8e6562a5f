#pragma once

#include "radio/tunedisplay.h"

#include <QWidget>

#include <array>

class AppContext;
class QLabel;
class QPushButton;
class QTimer;

// The player window: preset buttons, frequency and clock display, lamps and
// the buttons that the person at the PC uses. Closing it ends the program.
class frmDesign : public QWidget, public TuneDisplay
{
    Q_OBJECT
public:
    explicit frmDesign(AppContext &context);

    // Position, preset state, mute setting and preset tooltips from the settings.
    void Form_Load();
    // Mute (index 1) or unmute (index 0); exactly one of the two buttons shows.
    void Command9_Click(int index);
    // A preset button was selected, by the user or by the tune routine.
    void Option1_Click(int index);

    // What the tune routine shows.
    void selectPresetButton(int index) override;
    void setFrequencyText(const QString &text) override;
    void setBandLampColors(const QColor &amLamp, const QColor &fmLamp) override;
    void setUnitText(const QString &unit) override;

    QPushButton *Command1; // settings window
    QPushButton *Command2; // stop a manual recording
    QPushButton *Command3; // recorded files in the browser
    QPushButton *Command4; // reservations in the browser
    QPushButton *Command5; // sleep now; visible while wake-up is on
    QPushButton *Command6; // root page in the browser
    QPushButton *Command7; // close
    QPushButton *Command8; // hide to the notification area
    std::array<QPushButton *, 2> Command9; // [1] mute, [0] unmute
    QPushButton *Command10; // record now
    std::array<QPushButton *, 16> Option1; // presets AM1..AM8, FM1..FM8
    QLabel *Label1; // frequency
    std::array<QLabel *, 1> Label2; // unit
    std::array<QLabel *, 2> Label10; // band lamps AM, FM
    QLabel *lblStation;
    std::array<QLabel *, 7> Label5; // weekday lamps
    QLabel *Label6; // on-air lamp
    QLabel *Label7; // recording lamp
    QLabel *Label8; // product name
    QLabel *Label9; // Internet address
    std::array<QLabel *, 3> Picture2; // listener indicators
    QTimer *Timer1;
    QTimer *timHideRetry;

    bool muted() const { return m_muted; }

    // Colours of the red lamps.
    static inline const QColor RedLit { 255, 0, 0 };
    static inline const QColor RedUnlit { 128, 0, 0 };
    static void setLabelColor(QLabel *label, const QColor &color);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showSelected(int index);

    AppContext &m_ctx;
    bool m_muted = false;
};
