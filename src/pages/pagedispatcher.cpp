#include "pages/pagedispatcher.h"

#include "core/appcontext.h"
#include "core/presetids.h"
#include "core/settings.h"
#include "pages/defaultpage.h"
#include "pages/filelistpage.h"
#include "pages/formtext.h"
#include "pages/pageservices.h"
#include "pages/presetpage.h"

#include <bitset>

namespace
{

// Every value of a multi-valued key, in order, each followed by ",".
QString allValues(const QString &formText, const QString &key)
{
    const QString needle = key + QLatin1Char('=');
    QString list;
    for (qsizetype at = formText.indexOf(needle); at >= 0; at = formText.indexOf(needle, at + 1))
        list += formValue(formText.mid(at), key) + QLatin1Char(',');
    return list;
}

// The ticked files: C1 to C1000 in number order, each value followed by ",".
// A number counts wherever "C<number>=" stands in the text; one pass finds them.
QString tickedFiles(const QString &formText)
{
    constexpr int Last = 1000;
    std::bitset<Last + 1> ticked;
    for (qsizetype at = formText.indexOf(QLatin1Char('C')); at >= 0;
         at = formText.indexOf(QLatin1Char('C'), at + 1)) {
        qsizetype end = at + 1;
        int number = 0;
        while (end < formText.size() && end - at <= 4 && formText.at(end).isDigit()
            && formText.at(end).unicode() < 0x80) {
            number = number * 10 + (formText.at(end).unicode() - '0');
            ++end;
        }
        const bool written = end > at + 1 && formText.at(at + 1) != QLatin1Char('0');
        if (written && number <= Last && end < formText.size()
            && formText.at(end) == QLatin1Char('='))
            ticked.set(number);
    }
    QString list;
    for (int n = 1; n <= Last; ++n) {
        if (ticked.test(n))
            list += formValue(formText, QLatin1Char('C') + QString::number(n)) + QLatin1Char(',');
    }
    return list;
}

QStringList valuesOf(const QString &formText, const QStringList &keys)
{
    QStringList values;
    for (const QString &key : keys)
        values.append(formValue(formText, key));
    return values;
}

QStringList presetKeys(const QString &suffix)
{
    QStringList keys;
    for (int i = 0; i < PresetCount; ++i)
        keys.append(presetField(i) + suffix);
    return keys;
}

} // namespace

PageDispatcher::PageDispatcher(AppContext &app, PageServices &services)
    : m_app(app)
    , m_services(services)
{
}

QString PageDispatcher::Router(const QString &target, int slot, const QString &postBody)
{
    const QString decodedTarget
        = target.contains(QLatin1Char('%')) ? DecodeFormValue(target) : target;
    const qsizetype query = decodedTarget.indexOf(QLatin1Char('?'));
    if (query < 0 || !postBody.isEmpty()) {
        m_formText = DecodeFormValue(postBody);
        if (m_formText.endsWith(QLatin1String("\r\n")))
            m_formText.chop(2);
        if (m_formText.endsWith(QLatin1Char('\r')))
            m_formText.chop(1);
    } else {
        m_formText = decodedTarget.mid(query + 1);
    }

    QString path = query < 0 ? decodedTarget : decodedTarget.left(query);
    if (!path.right(4).startsWith(QLatin1Char('.')))
        path += QLatin1String("/default.asp");
    path = path.toLower();

    QString page;
    if (path.contains(QLatin1String("default.asp")))
        page = tuningPage(slot);
    if (path.contains(QLatin1String("preset.asp"))) {
        const QStringList values = valuesOf(m_formText, presetKeys(QString()));
        const QStringList names = valuesOf(m_formText, presetKeys(QStringLiteral("n")));
        page = PresetPage(
            m_app, m_services, values, names, formValue(m_formText, QStringLiteral("set")));
    }
    if (path.contains(QLatin1String("reserves.asp")) && m_reservesPage) {
        static const QStringList keys = { QStringLiteral("B1"), QStringLiteral("R1"),
            QStringLiteral("R2"), QStringLiteral("Year"), QStringLiteral("Month"),
            QStringLiteral("Date"), QStringLiteral("D0"), QStringLiteral("D1"),
            QStringLiteral("D2"), QStringLiteral("D3"), QStringLiteral("D4"), QStringLiteral("D5"),
            QStringLiteral("D6"), QStringLiteral("Hour"), QStringLiteral("Min"),
            QStringLiteral("HourE"), QStringLiteral("MinE") };
        QStringList values = valuesOf(m_formText, keys);
        values.append(allValues(m_formText, QStringLiteral("Reserve")));
        values.append(formValue(m_formText, QStringLiteral("T1")));
        page = m_reservesPage(values);
    }
    if (path.contains(QLatin1String("filelist.asp"))) {
        page = FileListPage(m_app, m_services, formValue(m_formText, QStringLiteral("B1")),
            tickedFiles(m_formText));
    }
    return page;
}

QString PageDispatcher::tuningPage(int slot)
{
    QString page;
    QStringList buttons = valuesOf(m_formText, presetKeys(QString()));
    bool build = true;
    if (buttons.join(QString()).isEmpty()) {
        const QString stored = m_app.ini.get(settings::CurrentStation);
        if (stored.isEmpty()) {
            buttons[0] = QStringLiteral("AM1");
        } else {
            build = false;
            for (int i = 0; i < PresetCount; ++i) {
                if (stored == presetId(i)) {
                    buttons[i] = stored;
                    build = true;
                }
            }
        }
    }
    if (build)
        page = DefaultPage(m_app, m_services, buttons, m_services.hostOf(slot));
    // A listener is coming: broadcast, and let the client-count poll end it again.
    if (m_services.encoderIdle())
        m_services.startIdleEncoder();
    return page;
}
