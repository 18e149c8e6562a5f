/*
 * Gives start-up its subsystem calls through one class that holds the application context; the
 * encoder check looks in that context's program folder.
 */
#pragma once

#include "app/subsystems.h"

class AppContext;

// The program's subsystems as start-up reaches them.
class ProgramSubsystems : public Subsystems
{
public:
    explicit ProgramSubsystems(AppContext &context) : m_ctx(context) {}

    bool encoderInstalled() override;
    void InstallProfiles() override;
    void EnumAudioDevices(QComboBox &deviceBox) override;
    void ListQualities(QComboBox &qualityBox) override;
    void TerminateByTitle(const QString &title) override;
    void InitWebServer() override;
    QString GetLanAddress() override;
    QString GetReachableAddress() override;

private:
    // Held by reference: the context must outlive this object.
    AppContext &m_ctx;
};
