#pragma once

#include <QString>
#include <QStringList>

// What the pages need from the rest of the program: the radio, the encoder run
// and the player window. The program object implements it.
class PageServices
{
public:
    virtual ~PageServices() = default;

    // Tunes the radio to a preset id "AM1".."FM8" and shows it on the player window.
    virtual void TuneToPreset(const QString &id) = 0;

    // The Start button is enabled: no encoder run is on.
    virtual bool encoderIdle() const = 0;
    // Starts a broadcast without archive as the Start button does, then lets the
    // client-count poll stop it again once nobody listens.
    virtual void startIdleEncoder() = 0;

    // The station names were stored: the preset buttons' tooltips take the 16
    // names as the form sent them (the settings file may read them back trimmed).
    virtual void stationNamesChanged(const QStringList &names) = 0;

    // Full path of the archive file the running encoder writes, empty when none.
    virtual QString runningArchivePath() const = 0;
};
