#include "recording/wakeup.h"

#include "core/appcontext.h"
#include "core/environment.h"
#include "core/numericvalue.h"
#include "core/settings.h"
#include "platform/batchrunner.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/powerwakelet.h"
#include "platform/wholefile.h"
#include "recording/reservationfiles.h"
#include "recording/wakeuppassword.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QThread>

#include <cmath>

namespace
{

// Minutes of lead time: a text that does not begin with a number counts as the
// default, a fraction is rounded to whole minutes, and the lead stays within a week.
int leadMinutes(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\s*(\\d|\\.\\d)"));
    const double value = number.match(text).hasMatch()
        ? numericValue(text)
        : numericValue(settings::ResumeBefore.fallback);
    if (!(value > 0))
        return 0;
    return static_cast<int>(std::lround(std::min(value, 7.0 * 24 * 60)));
}

// Minute boundaries crossed from one time to another.
qint64 minutesBetween(const QDateTime &from, const QDateTime &to)
{
    return to.toSecsSinceEpoch() / 60 - from.toSecsSinceEpoch() / 60;
}

void letMessageLoopRun()
{
    QCoreApplication::processEvents();
}

void waitForBatch(const BatchRunner &batch)
{
    while (batch.isRunning()) {
        letMessageLoopRun();
        QThread::msleep(5);
    }
}

} // namespace

WakeUp::WakeUp(AppContext &context, BatchRunner &batch, WakeTaskComponent &component)
    : m_ctx(context)
    , m_batch(batch)
    , m_component(component)
{
}

void WakeUp::GetNearestResumeDate()
{
    const QDateTime now = m_ctx.platform.clock->now();
    QDateTime candidate = reservations::readDateTime(FarFuture);
    const auto offer = [&candidate](const QDateTime &start) {
        if (start.isValid() && start < candidate)
            candidate = start;
    };

    for (const QString &line :
        reservations::readLines(m_ctx.programFile(QLatin1String(reservations::DayFileName)))) {
        if (const auto r = reservations::readDayLine(line))
            offer(reservations::readDateTime(r->start));
    }

    const QString nowText = now.toString(QStringLiteral("HH:mm"));
    for (const QString &line :
        reservations::readLines(m_ctx.programFile(QLatin1String(reservations::WeekFileName)))) {
        const auto r = reservations::readWeekLine(line);
        if (!r)
            continue;
        for (int d = 0; d <= 7; ++d) {
            if (d == 0 && r->start < nowText)
                continue;
            const QDate day = now.date().addDays(d);
            if (r->days.contains(reservations::weekdayLetter(day))) {
                offer(reservations::readDateTime(
                    day.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + r->start));
                break;
            }
        }
    }

    if (candidate.toString(QStringLiteral("yyyy/MM/dd HH:mm")) == FarFuture) {
        strResumeDate.clear();
        strResumeTime.clear();
        strResumeAt = FarFuture;
        return;
    }
    const QDateTime wake
        = candidate.addSecs(-60LL * leadMinutes(m_ctx.ini.get(settings::ResumeBefore)));
    strResumeAt = wake.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    strResumeDate = wake.toString(QStringLiteral("M/d/yyyy"));
    strResumeTime = wake.toString(QStringLiteral("HH:mm"));
}

QByteArray WakeUp::wakeTaskBatch(const QString &programDir, const QString &date,
    const QString &time, const QString &userName, const QString &password)
{
    const QString quote = QStringLiteral("\"");
    const QString crlf = QStringLiteral("\r\n");
    const QString text = QStringLiteral("cd ") + quote + programDir + quote + crlf + JobTool
        + QStringLiteral(" /sd ResumeVL.job") + crlf + JobTool + QStringLiteral(" /sc ") + userName
        + QLatin1Char(' ') + password + QStringLiteral(" /ctj StartDate=") + date
        + QStringLiteral(" StartTime=") + time
        + QStringLiteral(" Disabled=0 Type=once /sj Creator=XQ ApplicationName=") + quote
        + programDir + QLatin1Char('\\') + Launcher + QStringLiteral(".exe") + quote
        + QStringLiteral(" Comment=") + quote + QStringLiteral("ResumeVL") + quote
        + QStringLiteral(" SystemRequired=1 DeleteWhenDone=1 /saj ResumeVL.job /pj") + crlf;
    return codepage::toAnsi(text);
}

QString WakeUp::componentStartText(const QString &date, const QString &time)
{
    // A text that is no date or time is passed on as it is.
    const QDate d = QDate::fromString(date, QStringLiteral("M/d/yyyy"));
    QTime t = QTime::fromString(time, QStringLiteral("H:mm"));
    if (!t.isValid())
        t = QTime::fromString(time, QStringLiteral("H:mm:ss"));
    return (d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : date) + QLatin1Char(' ')
        + (t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : time);
}

bool WakeUp::RegisterWakeTask(
    const QString &date, const QString &time, const QString &userName, const QString &password)
{
    if (environment::GetOSVersion(*m_ctx.platform.osVersion) == QLatin1String("VISTA")) {
        return m_component.AddTask(componentStartText(date, time),
            m_ctx.programDir + QLatin1Char('\\') + Launcher + QStringLiteral(".exe"),
            QStringLiteral("ResumeVL"), QStringLiteral("Vantolo"));
    }

    // Asked for from inside another registration's wait: run after that batch,
    // so that this later wake time is the one that stays.
    if (m_waitingForBatch)
        waitForBatch(m_batch);
    const QScopedValueRollback waiting(m_waitingForBatch, true);

    const QString batchPath = m_ctx.programFile(BatchName);
    // The file holds the account password: it never outlives this call, nor does
    // a temporary one that a crash left.
    const auto removeBatch = [&batchPath] {
        QFile::remove(batchPath);
        wholefile::removeLeftovers(batchPath);
    };
    // Created afresh, never through a link, and readable by this user alone.
    removeBatch();
    if (!wholefile::replace(
            batchPath, wakeTaskBatch(m_ctx.programDir, date, time, userName, password), 0600)) {
        removeBatch();
        return false;
    }
    if (!m_batch.start(batchPath, password)) {
        removeBatch();
        return false;
    }
    letMessageLoopRun();
    waitForBatch(m_batch);
    removeBatch();
    // The tool fails when it could not arm the wake. A registration run inside
    // this wait ran last, so its result is the one in force.
    return m_batch.succeeded();
}

void WakeUp::registerForNextReservation()
{
    GetNearestResumeDate();
    RegisterWakeTask(strResumeDate, strResumeTime, m_ctx.ini.get(settings::WakeUserName),
        storedWakePassword(m_ctx));
}

bool WakeUp::renewWakeTask()
{
    if (!m_ctx.ini.isOn(settings::WakeUp))
        return false;
    GetNearestResumeDate();
    if (minutesBetween(m_ctx.platform.clock->now(), reservations::readDateTime(strResumeAt)) < 2)
        return false;
    return RegisterWakeTask(strResumeDate, strResumeTime, m_ctx.ini.get(settings::WakeUserName),
        storedWakePassword(m_ctx));
}
