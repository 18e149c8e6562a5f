#pragma once

class AppContext;
class EncoderRun;
class frmDesign;
class frmMain;
class RadioControl;

// Recording by hand: records the station already tuned until stopped, and
// keeps both recording lamps in line with bRecording.
class ManualRecorder
{
public:
    ManualRecorder(AppContext &context, frmMain &window, frmDesign &player, EncoderRun &encoder,
        RadioControl &radio);

    void ManualRecording();
    // Stops whatever recording runs, timed or manual.
    void ManualRecordingStop();
    void setRecordingLamps(bool lit);

private:
    AppContext &m_ctx;
    frmMain &m_window;
    frmDesign &m_player;
    EncoderRun &m_encoder;
    RadioControl &m_radio;
};
