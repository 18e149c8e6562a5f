#pragma once

// What an encoder run shows on the settings window. The window implements it;
// tests use a fake.
class EncoderView
{
public:
    virtual ~EncoderView() = default;
    // lblEncState: "放送中" while a run is on, "待機中" otherwise.
    virtual void showEncoderState(bool onAir) = 0;
    // lblConnection: the streaming client count.
    virtual void showClientCount(int count) = 0;
    // The Start (Command2) and Stop (Command3) buttons.
    virtual void setStartEnabled(bool enabled) = 0;
    virtual void setStopEnabled(bool enabled) = 0;
    // The deny-sleep box is ticked: archive runs refuse sleep.
    virtual bool denySleepTicked() const = 0;
};
