// A fake of the services the pages call, recording what they were asked.
#pragma once

#include "core/appcontext.h"
#include "pages/pageservices.h"

#include <QStringList>

// Records what the pages ask of the rest of the program.
class FakePageServices : public PageServices
{
public:
    explicit FakePageServices(AppContext &app)
        : m_app(app)
    {
    }

    void TuneToPreset(const QString &id) override
    {
        tuned.append(id);
        currentWhenTuned.append(
            m_app.ini.GetIni(QStringLiteral("Station"), QStringLiteral("Current")));
    }
    bool encoderIdle() const override { return idle; }
    void startIdleEncoder() override { ++encoderStarts; }
    void stationNamesChanged(const QStringList &names) override
    {
        ++namesChanged;
        tooltips = names;
    }
    QString runningArchivePath() const override { return runningArchive; }

    QStringList tuned;
    QStringList currentWhenTuned;
    bool idle = true;
    int encoderStarts = 0;
    int namesChanged = 0;
    QStringList tooltips;
    QString runningArchive;

private:
    AppContext &m_app;
};
