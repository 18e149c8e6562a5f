#pragma once

#include "recording/duetimer.h"
#include "recording/reservationfiles.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class AppContext;
class SchedulerServices;

// Timed recording: the reservation watch keeps List1 (one-time lines, sorted)
// and List2 (weekly lines, file order) in step with the reservation files, and
// the scheduler starts and stops recordings at their minutes.
class RecordingScheduler
{
public:
    RecordingScheduler(AppContext &context, SchedulerServices &services);

    // Switches both timers on (the watch's first tick loads both lists).
    void start();

    void timCheckReserve_Timer();
    void timRec_Timer();

    ReservationFiles &files() { return m_files; }

    // The running timed recording ended before its time (its file could not be
    // written further) or could not start: a one-time reservation goes as at its
    // end, a weekly one is not started again within its start minute, and the
    // wake-up task is renewed; no sleep follows.
    void recordingCutShort();

    DueTimer timCheckReserve;
    DueTimer timRec;

    QStringList List1;
    QStringList List2;
    QString strDayStamp;
    QString strWeekStamp;
    // Kind of the timed recording that runs: "Day", "Week", or empty when none runs.
    QString strRecKind;
    QString strWeekEnd;

private:
    struct FirstDayLine {
        QString start;
        QString end;
        QString station;
        QString title;
        QDateTime startTime;
        QDateTime endTime;
    };
    FirstDayLine firstDayLine() const;
    void tick();
    void startRecording(const QString &kind, const QString &station, const QString &title);
    void stopRecording();
    // After a timed recording has stopped and the wake-up task was renewed: the
    // computer sleeps when the recording was not started by hand, sleep after
    // recording is on, and wake-up is off or a wake task was just registered with
    // its wake armed.
    bool sleepsAfterRecording(bool wakeTaskRegistered) const;
    void removeDayReservation(const QString &start);

    AppContext &m_ctx;
    SchedulerServices &m_services;
    ReservationFiles m_files;
    bool m_inTick = false;
    // The running one-time recording's own start and end: it stops at that end
    // and its line goes, whatever became of the list meanwhile.
    QString m_dayStart;
    QDateTime m_dayEnd;
    // The running weekly recording's start ("yyyy/MM/dd hh:mm"), and that of the
    // last one cut short.
    QString m_weekStart;
    QString m_weekCutShort;
};
