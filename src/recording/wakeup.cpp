#include "recording/wakeup.h"

#include "core/appcontext.h"
#include "core/environment.h"
#include "core/numericvalue.h"
#include "core/settings.h"
#include "platform/batchrunner.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/powerwakelet.h"
#include "recording/wakeuppassword.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <cmath>

namespace
{

const QStringList WeekdayLetters { QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"),
    QStringLiteral("水"), QStringLiteral("木"), QStringLiteral("金"), QStringLiteral("土") };

// The non-empty and empty lines of a reservation file; none when it cannot be read.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = codepage::fromAnsi(file.readAll()).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

// The first fields of a line, each without double quotes and outer blanks.
QStringList leadingFields(const QString &line, int count)
{
    const QStringList parts = line.split(QLatin1Char(','));
    QStringList fields;
    for (int i = 0; i < count && i < parts.size(); ++i)
        fields.append(QString(parts.at(i)).remove(QLatin1Char('"')).trimmed());
    return fields;
}

// A start as the files hold it ("yyyy/mm/dd hh:mm"; fewer digits and seconds are
// taken too). Anything else, as a hand edit may leave, is no date-time.
QDateTime parseStart(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2}) +(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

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
    const QDateTime marker = parseStart(FarFuture);
    QDateTime candidate = marker;
    const auto offer = [&candidate](const QDateTime &start) {
        if (start.isValid() && start < candidate)
            candidate = start;
    };

    for (const QString &line : readLines(m_ctx.programFile(QStringLiteral("reserve_day.dat")))) {
        if (line.count(QLatin1Char(',')) < 2)
            continue;
        offer(parseStart(leadingFields(line, 1).at(0)));
    }

    const int today = now.date().dayOfWeek() % 7; // 0 Sunday .. 6 Saturday
    const QString nowText = now.toString(QStringLiteral("HH:mm"));
    for (const QString &line : readLines(m_ctx.programFile(QStringLiteral("reserve_week.dat")))) {
        if (line.count(QLatin1Char(',')) < 3)
            continue;
        const QStringList fields = leadingFields(line, 2);
        const QString &days = fields.at(0);
        const QString &start = fields.at(1);
        for (int d = 0; d <= 7; ++d) {
            if (d == 0 && start < nowText)
                continue;
            if (days.contains(WeekdayLetters.at((today + d) % 7))) {
                offer(parseStart(now.date().addDays(d).toString(QStringLiteral("yyyy/MM/dd"))
                    + QLatin1Char(' ') + start));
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
    const QString text = QStringLiteral("cd ") + quote + programDir + quote + crlf
        + QStringLiteral("jt.exe /sd ResumeVL.job") + crlf + QStringLiteral("jt.exe /sc ")
        + userName + QLatin1Char(' ') + password + QStringLiteral(" /ctj StartDate=") + date
        + QStringLiteral(" StartTime=") + time
        + QStringLiteral(" Disabled=0 Type=once /sj Creator=XQ ApplicationName=") + quote
        + programDir + QStringLiteral("\\Startup.exe") + quote + QStringLiteral(" Comment=") + quote
        + QStringLiteral("ResumeVL") + quote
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
        m_component.AddTask(componentStartText(date, time),
            m_ctx.programDir + QStringLiteral("\\Startup.exe"), QStringLiteral("ResumeVL"),
            QStringLiteral("Vantolo"));
        return false;
    }

    const QString batchPath = m_ctx.programFile(BatchName);
    // The file holds the account password: it never outlives this call.
    const auto removeBatch = [&batchPath] { QFile::remove(batchPath); };
    {
        // Created afresh and readable by this user alone.
        removeBatch();
        QFile batch(batchPath);
        const QByteArray bytes = wakeTaskBatch(m_ctx.programDir, date, time, userName, password);
        if (!batch.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || batch.write(bytes) != bytes.size() || !batch.flush()) {
            batch.close();
            removeBatch();
            return false;
        }
    }
    if (!m_batch.start(batchPath)) {
        removeBatch();
        return false;
    }
    letMessageLoopRun();
    while (m_batch.isRunning()) {
        letMessageLoopRun();
        QThread::msleep(5);
    }
    removeBatch();
    return true;
}

void WakeUp::registerForNextReservation()
{
    GetNearestResumeDate();
    RegisterWakeTask(strResumeDate, strResumeTime, m_ctx.ini.get(settings::WakeUserName),
        ConvertPassword(QStringLiteral("RESET"), m_ctx.ini.get(settings::WakePassword)));
}

bool WakeUp::renewWakeTask()
{
    if (!m_ctx.ini.isOn(settings::WakeUp))
        return false;
    GetNearestResumeDate();
    if (minutesBetween(m_ctx.platform.clock->now(), parseStart(strResumeAt)) < 2)
        return false;
    RegisterWakeTask(strResumeDate, strResumeTime, m_ctx.ini.get(settings::WakeUserName),
        ConvertPassword(QStringLiteral("RESET"), m_ctx.ini.get(settings::WakePassword)));
    return true;
}
