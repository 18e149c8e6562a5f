// A settings window started on fake subsystems, as the start-up and settings-window tests share it.
#pragma once

#include "app/frmmain.h"
#include "app/subsystems.h"
#include "platform/instancelock.h"
#include "player/frmdesign.h"
#include "support/fakes.h"

#include <QStringList>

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
    void InitWebServer() override { ++webStarts; }
    void putCredentialsInForce(const QString &user, const QString &password) override
    {
        credentials = { user, password };
    }
    QString GetLanAddress() override { return lan; }
    QString GetReachableAddress() override { return wan; }
    void openInBrowser(const QString &url) override { opened << url; }
    void removeMappings() override { ++removals; }
    void armFirstMapping() override { ++mappingArms; }
    Result qualityChosen(const QString &quality) override
    {
        chosenQualities << quality;
        return quality == revertFor ? Result { Result::Revert, revertTo }
                                    : Result { qualityAction, {} };
    }

    bool encoderPresent = true;
    int profileInstalls = 0;
    int webStarts = 0;
    QStringList credentials;
    QStringList devices;
    QStringList terminated;
    QString lan = QStringLiteral("192.168.0.2");
    QString wan = QStringLiteral("Error");
    QStringList opened;
    int removals = 0;
    int mappingArms = 0;
    QStringList chosenQualities;
    Result::Action qualityAction = Result::ArmApply;
    QString revertFor;
    QString revertTo;
};

// One start of the program in a test program folder.
struct Start {
    explicit Start(TestProgram &p)
        : program(p)
        , lock(p.dir.path())
        , player(*p.context)
        , settings(*p.context, player)
    {
    }
    bool run() { return settings.Form_Load(subsystems, lock); }

    TestProgram &program;
    FakeSubsystems subsystems;
    InstanceLock lock;
    frmDesign player;
    frmMain settings;
};
