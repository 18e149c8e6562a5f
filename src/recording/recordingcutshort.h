#pragma once

class AppContext;
class EncoderRun;
class RecordingLamps;
class RecordingScheduler;

// A recording whose file can no longer be written (a full disk) ends as a
// recording ends, timed or manual; the broadcast goes on while anyone listens,
// and the user is told.
class RecordingCutShort
{
public:
    RecordingCutShort(AppContext &context, EncoderRun &encoder, RecordingScheduler &scheduler,
        RecordingLamps &lamps);

    // The encoder run's archive file has ended before the recording did.
    void archiveEnded();

private:
    AppContext &m_ctx;
    EncoderRun &m_encoder;
    RecordingScheduler &m_scheduler;
    RecordingLamps &m_lamps;
};
