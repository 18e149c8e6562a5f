#pragma once

class AppContext;
class EncoderRun;
class RadioControl;
class RecordingLamps;

// Recording by hand: records the station already tuned until stopped, and
// keeps the recording lamps in line with bRecording.
class ManualRecorder
{
public:
    ManualRecorder(
        AppContext &context, EncoderRun &encoder, RadioControl &radio, RecordingLamps &lamps);

    void ManualRecording();
    // Stops whatever recording runs, timed or manual.
    void ManualRecordingStop();

private:
    AppContext &m_ctx;
    EncoderRun &m_encoder;
    RadioControl &m_radio;
    RecordingLamps &m_lamps;
};
