/*
 * Stands in for the subsystems behind the Subsystems interface. Calls that would act outside the
 * test are counted or have their arguments kept in public fields, and calls that ask something
 * answer from fields the test sets beforehand. Two optional callbacks let a test run its own code
 * in the middle of InitWebServer and GetReachableAddress.
 */
#pragma once

#include "settings/subsystems.h"

#include <QStringList>

#include <functional>

// What the settings window and start-up ask of the other subsystems, recorded.
class FakeSubsystems : public Subsystems
{
public:
    bool encoderInstalled() override { return encoderPresent; }
    void InstallProfiles() override { ++profileInstalls; }
    encoderdevices::ChoiceList EnumAudioDevices() override { return { devices, {} }; }
    encoderdevices::ChoiceList ListQualities() override
    {
        return { { QStringLiteral("quality") }, {} };
    }
    void TerminateByTitle(const QString &title) override { terminated << title; }
    void InitWebServer() override
    {
        // Counted before the callback, so code in onWebStart already sees this start.
        ++webStarts;
        if (onWebStart)
            onWebStart();
    }
    void putCredentialsInForce(const QString &user, const QString &password) override
    {
        // Replaces the earlier pair, so the list holds the latest user and password, in that
        // order.
        credentials = { user, password };
    }
    QString GetLanAddress() override { return lan; }
    QString GetReachableAddress() override
    {
        // The callback comes before wan is read: a value it sets there is what this same call
        // returns.
        if (whileLookingUp)
            whileLookingUp();
        return wan;
    }
    void openInBrowser(const QString &url) override { opened << url; }
    void removeMappings() override { ++removals; }
    void armFirstMapping() override { ++mappingArms; }
    Result qualityChosen(const QString &quality) override
    {
        // Recorded before the answer is chosen, so a reverted quality is listed too.
        chosenQualities << quality;
        return quality == revertFor ? Result { Result::Revert, revertTo }
                                    : Result { qualityAction, {} };
    }

    bool encoderPresent = true;
    int profileInstalls = 0;
    int webStarts = 0;
    std::function<void()> onWebStart;
    QStringList credentials;
    QStringList devices;
    QStringList terminated;
    QString lan = QStringLiteral("192.168.0.2");
    QString wan = QStringLiteral("Error");
    // Runs while the Internet address is looked up (the event loop's turn).
    std::function<void()> whileLookingUp;
    QStringList opened;
    int removals = 0;
    int mappingArms = 0;
    QStringList chosenQualities;
    Result::Action qualityAction = Result::ArmApply;
    QString revertFor;
    QString revertTo;
};
