#pragma once

#include "core/statusmodel.h"
#include "encoder/encoderview.h"
#include "recording/recordinglamps.h"

class frmMain;

// The recording lamps, as the status model shows them on both windows.
class StatusLamps : public RecordingLamps
{
public:
    explicit StatusLamps(StatusModel &status)
        : m_status(status)
    {
    }
    void setRecordingLamps(bool lit) override { m_status.setRecording(lit); }

private:
    StatusModel &m_status;
};

// The encoder's state and listeners go to the status model; its buttons and
// the deny-sleep box are the settings window's.
class StatusEncoderView : public EncoderView
{
public:
    StatusEncoderView(StatusModel &status, frmMain &settings)
        : m_status(status)
        , m_settings(settings)
    {
    }
    void showEncoderState(bool onAir) override { m_status.setOnAir(onAir); }
    void showClientCount(int count) override { m_status.setListeners(count); }
    void setStartEnabled(bool enabled) override;
    void setStopEnabled(bool enabled) override;
    bool denySleepTicked() const override;

private:
    StatusModel &m_status;
    frmMain &m_settings;
};
