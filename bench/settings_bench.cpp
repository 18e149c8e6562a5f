// Cost of the readers that every request goes through: a 1 MB form text of
// bytes >= 0x80 through form and URL decoding, and setting.ini reads.
// Usage: settings_bench (prints one line per measure).
#include "core/iniedit.h"
#include "pages/formtext.h"
#include "platform/codepage.h"
#include "web/urldecode.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace
{
template <typename Work> double bestMs(int runs, Work work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}
} // namespace

int main()
{
    // 1 MB of bytes >= 0x80 as the request reader decodes them: kana, kanji and
    // single bytes that CP932 does not map.
    QByteArray bytes;
    while (bytes.size() < 1024 * 1024)
        bytes += QByteArray("\xb1\x95\xfa\x91\x97\x80\xa0\xfd", 8);
    const QString text = codepage::fromAnsi(bytes);
    std::printf("1 MB of bytes >= 0x80, form decoding:     %8.1f ms\n",
        bestMs(3, [&] { DecodeFormValue(text); }));
    std::printf("1 MB of bytes >= 0x80, URL decoding:      %8.1f ms\n",
        bestMs(3, [&] { urlDecodedText(text); }));
    std::printf("1 MB of bytes >= 0x80, CP932 to text:     %8.1f ms\n",
        bestMs(3, [&] { codepage::fromAnsi(bytes); }));

    QTemporaryDir dir;
    IniEdit ini(dir.path());
    for (int i = 0; i < 16; ++i)
        ini.PutIni(QStringLiteral("Station-%1").arg(i + 1), QStringLiteral("Name"),
            QStringLiteral("局 %1").arg(i));
    ini.PutIni(QStringLiteral("WebServer"), QStringLiteral("Port"), QStringLiteral("3031"));
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2100) { } // past the age at which a time stamp is trusted
    constexpr int Reads = 100000;
    const double ms = bestMs(3, [&] {
        for (int i = 0; i < Reads; ++i)
            ini.GetIni(QStringLiteral("Station-9"), QStringLiteral("Name"));
    });
    std::printf("setting.ini read (unchanged file):        %8.2f us\n", ms * 1000 / Reads);
    const double same = bestMs(3, [&] {
        for (int i = 0; i < 1000; ++i)
            ini.PutIni(QStringLiteral("WebServer"), QStringLiteral("Port"), QStringLiteral("3031"));
    });
    std::printf("setting.ini write of the stored value:    %8.2f us\n", same * 1000 / 1000);
    return 0;
}
