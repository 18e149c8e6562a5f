// Page fixtures from tests/pages/fixtures, compared byte for byte naming the first other line.
#pragma once

#include "platform/codepage.h"
#include "web/pagebytes.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <algorithm>

// A page fixture: UTF-8 with LF in the source tree, CR LF on every line as sent.
inline QString pageFixture(const QString &name)
{
    QFile f(QStringLiteral(VANTOLO_SOURCE_DIR "/tests/pages/fixtures/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("missing fixture ") + name;
    return QString::fromUtf8(f.readAll()).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// A page's bytes as text, for looking into it.
inline QString pageString(const PageBytes &page)
{
    return codepage::fromAnsi(page.bytes().toByteArray());
}

// Text as page bytes, as a dispatcher would hand them over.
inline PageBytes pageOf(const QString &text)
{
    PageBytes page;
    page.append(text);
    return page;
}

// Byte-for-byte comparison in the ANSI code page, naming the first line that differs.
inline void comparePageWithFixture(const PageBytes &built, const QString &fixtureName)
{
    const QString expected = pageFixture(fixtureName);
    if (built.bytes() == codepage::toAnsi(expected))
        return;
    const QString page = pageString(built);
    const QStringList got = page.split(QLatin1String("\r\n"));
    const QStringList want = expected.split(QLatin1String("\r\n"));
    for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i) {
        const QString g = got.value(i, QStringLiteral("<none>"));
        const QString w = want.value(i, QStringLiteral("<none>"));
        if (g != w)
            QFAIL(qPrintable(QStringLiteral("%1 line %2:\n got: %3\nwant: %4")
                                 .arg(fixtureName)
                                 .arg(i + 1)
                                 .arg(g, w)));
    }
    QFAIL("pages differ in their bytes");
}
