#pragma once

// The recording lamps of both windows, lit while a recording runs.
class RecordingLamps
{
public:
    virtual ~RecordingLamps() = default;
    virtual void setRecordingLamps(bool lit) = 0;
};
