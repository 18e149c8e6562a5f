#include "recording/recordingscheduler.h"

#include "core/appcontext.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "recording/schedulerservices.h"

#include <algorithm>
#include <functional>

using namespace reservations;

namespace
{

const QString Day = QStringLiteral("Day");
const QString Week = QStringLiteral("Week");

// The non-empty lines of a reservation file; false when it cannot be read.
bool readList(const std::function<QStringList(bool *)> &read, QStringList &list)
{
    bool ok = false;
    QStringList lines = read(&ok);
    if (!ok)
        return false;
    lines.removeAll(QString());
    list = lines;
    return true;
}

// "hh:mm", as the appender writes weekly times.
bool isTimeOfDay(const QString &text)
{
    return text.size() == 5 && QTime::fromString(text, QStringLiteral("hh:mm")).isValid();
}

} // namespace

RecordingScheduler::RecordingScheduler(AppContext &context, SchedulerServices &services)
    : timCheckReserve(std::chrono::milliseconds(2000), [this] { timCheckReserve_Timer(); })
    , timRec(std::chrono::milliseconds(1000), [this] { timRec_Timer(); })
    , m_ctx(context)
    , m_services(services)
    , m_files(context.programDir, timCheckReserve, timRec)
{
}

void RecordingScheduler::start()
{
    timCheckReserve.start();
    timRec.start();
}

void RecordingScheduler::timCheckReserve_Timer()
{
    bool reloaded = false;
    // A file that cannot be found or read leaves its list and stamp as they are.
    const QString dayStamp = m_files.ReserveDayStamp();
    if (!dayStamp.isEmpty() && dayStamp != strDayStamp
        && readList([this](bool *ok) { return m_files.dayLines(ok); }, List1)) {
        // Sorted as a list box sorts, so the earliest start comes first.
        std::stable_sort(List1.begin(), List1.end(), [](const QString &a, const QString &b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        strDayStamp = m_files.ReserveDayStamp();
        reloaded = true;
    }
    const QString weekStamp = m_files.ReserveWeekStamp();
    if (!weekStamp.isEmpty() && weekStamp != strWeekStamp
        && readList([this](bool *ok) { return m_files.weekLines(ok); }, List2)) {
        strWeekStamp = m_files.ReserveWeekStamp();
        reloaded = true;
    }
    if (reloaded)
        m_services.renewWakeUpTask();
}

void RecordingScheduler::timRec_Timer()
{
    // An appender run during this tick's wait switches timRec on again; the tick
    // it lets in would take the previous weekly end for the new recording's.
    if (m_inTick)
        return;
    m_inTick = true;
    {
        const DueTimer::Pause paused(timRec);
        tick();
    }
    m_inTick = false;
}

RecordingScheduler::FirstDayLine RecordingScheduler::firstDayLine() const
{
    // Lines whose start or end is no date-time (edited by hand) can neither start
    // nor end; they are passed over so that they hold up no later reservation.
    for (const QString &line : List1) {
        const auto r = readDayLine(line);
        if (!r)
            continue;
        const QDateTime start = readDateTime(r->start);
        const QDateTime end = readDateTime(r->end);
        if (start.isValid() && end.isValid())
            return { r->start, r->end, r->station, r->title, start, end };
    }
    return {};
}

void RecordingScheduler::tick()
{
    QDateTime now = m_ctx.platform.clock->now();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    QDateTime minute = now;
    minute.setTime(QTime(now.time().hour(), now.time().minute()));
    const QString minuteText = now.toString(QStringLiteral("yyyy/MM/dd hh:mm"));
    const QString timeText = now.toString(QStringLiteral("hh:mm"));
    const QString today = weekdayLetter(now.date());

    // A timed recording that was stopped by hand or replaced by a manual one is
    // over: the scheduler never stops a recording it did not start.
    if (!m_ctx.bRecording || m_ctx.bManualRec) {
        strRecKind.clear();
        m_dayStart.clear();
        m_dayEnd = QDateTime();
    }

    const FirstDayLine first = firstDayLine();
    if (!first.start.isEmpty()) {
        // The running recording's own line goes with its stop below, in this tick.
        const bool running = strRecKind == Day && first.start == m_dayStart;
        const bool ended = !running && now > first.endTime;
        const bool missed = !m_ctx.bRecording && first.startTime < minute && now < first.endTime;
        // The weekly entries are looked at all the same: a day file that cannot
        // be rewritten (too long) must not hold up every weekly recording.
        // A line that its file cannot lose (a full disk) leaves the list all the
        // same, so that it holds up no later one-time reservation.
        if (ended || missed) {
            removeDayReservation(first.start);
            timCheckReserve_Timer();
        }
    }

    // Of today's weekly entries not yet begun, the earliest; of equal starts the
    // last. Entries whose times were edited into another form are passed over.
    WeekReservation chosen;
    QString best = QStringLiteral("23:59");
    for (const QString &line : List2) {
        const auto r = readWeekLine(line);
        if (r && isTimeOfDay(r->start) && isTimeOfDay(r->end) && r->days.contains(today)
            && r->start >= timeText && r->start <= best) {
            chosen = *r;
            best = r->start;
        }
    }

    if (!m_ctx.bRecording) {
        // The recording's own start and end are known before it starts, so that
        // one that cannot start is done with as one cut short.
        if (!first.start.isEmpty() && first.start == minuteText) {
            m_dayStart = first.start;
            m_dayEnd = first.endTime;
            startRecording(Day, first.station, first.title);
        }
        // Due in the same minute as a one-time start, the weekly one takes over.
        const QString weekStart = now.toString(QStringLiteral("yyyy/MM/dd ")) + chosen.start;
        if (chosen.days.contains(today) && chosen.start == timeText
            && weekStart != m_weekCutShort) {
            m_weekStart = weekStart;
            m_dayStart.clear();
            m_dayEnd = QDateTime();
            const QDate endDay = chosen.start > chosen.end ? now.date().addDays(1) : now.date();
            strWeekEnd
                = endDay.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + chosen.end;
            startRecording(Week, chosen.station, chosen.title);
        }
    }

    if (m_ctx.bRecording) {
        if (strRecKind == Day) {
            if (now >= m_dayEnd)
                stopRecording();
        } else if (strRecKind == Week) {
            if (now >= readDateTime(strWeekEnd))
                stopRecording();
        }
    }
}

void RecordingScheduler::startRecording(
    const QString &kind, const QString &station, const QString &title)
{
    if (m_ctx.bEncoding)
        m_services.stopEncoder();
    m_ctx.bRecording = true;
    m_services.setRecordingLamps(true);
    strRecKind = kind;
    m_ctx.ini.put(settings::CurrentStation, station);
    m_services.TuneToPreset(station);
    m_services.waitBetweenTunings();
    m_services.TuneToPreset(station);
    m_ctx.strRecTitle = title;
    m_ctx.bManualRec = false;
    if (m_services.startArchiveRun() || m_ctx.bEnded)
        return;
    m_ctx.bRecording = false;
    m_services.setRecordingLamps(false);
    recordingCutShort();
}

void RecordingScheduler::stopRecording()
{
    const QString kind = strRecKind;
    const QString dayStart = m_dayStart;
    strRecKind.clear();
    m_dayStart.clear();
    m_dayEnd = QDateTime();

    m_ctx.bRecording = false;
    m_services.setRecordingLamps(false);
    m_services.stopEncoder();
    if (kind == Day)
        removeDayReservation(dayStart);
    const bool registered = m_services.renewWakeUpTask();
    if (sleepsAfterRecording(registered))
        m_services.SleepComputer();
}

void RecordingScheduler::recordingCutShort()
{
    const QString kind = strRecKind;
    const QString dayStart = m_dayStart;
    strRecKind.clear();
    m_dayStart.clear();
    m_dayEnd = QDateTime();
    if (kind == Day)
        removeDayReservation(dayStart);
    else if (kind == Week)
        m_weekCutShort = m_weekStart;
    // As at a timed stop, but the computer stays awake for the user to read why.
    m_services.renewWakeUpTask();
}

bool RecordingScheduler::sleepsAfterRecording(bool wakeTaskRegistered) const
{
    const IniEdit &ini = m_ctx.ini;
    return !m_ctx.bManualRec && ini.isOn(settings::SleepAfterRecording)
        && (!ini.isOn(settings::WakeUp) || wakeTaskRegistered);
}

void RecordingScheduler::removeDayReservation(const QString &start)
{
    List1.removeIf([&](const QString &line) { return startFieldContains(line, start); });
    m_files.RemoveRecorded(start);
}
