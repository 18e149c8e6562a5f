/*
 * Turns the wake-up account password into its stored form and back. A new password goes to the
 * secret protector; a stored one is first tested for the protector's form, and anything else is
 * run back through the older table substitution. ConvertPassword works both directions from the
 * one table, where an entry's position is the character code it stands for.
 */
#include "recording/wakeuppassword.h"

#include "core/appcontext.h"
#include "core/settings.h"
#include "platform/secretprotector.h"

#include <array>

namespace
{

// One entry per character code 0..127. Stored passwords are read back through
// this table by every later version, so it must never change.
constexpr std::array<const char *, 128> Table {
    "FkVZ",
    "7DSY",
    "LvC5",
    "UC6z",
    "yEX4",
    "fYgi",
    "RgyP",
    "tuHz",
    "ZcAQ",
    "6PML",
    "Wkq7",
    "oGjP",
    "CGcs",
    "oP1w",
    "iiFr",
    "T5ZA",
    "fFtq",
    "v1kj",
    "u2Vm",
    "tYsx",
    "gDbZ",
    "fbx7",
    "5yyn",
    "lCeM",
    "ZtXh",
    "Q7sj",
    "QueX",
    "fNjD",
    "LeRq",
    "oEG2",
    "4x2j",
    "wcME",
    "nBAl",
    "LB5C",
    "2l8n",
    "tjZ0",
    "YRpZ",
    "Li4L",
    "kURu",
    "THfb",
    "ez4Z",
    "STkS",
    "4rtn",
    "LdP7",
    "TGmE",
    "gSLH",
    "oS1E",
    "s8HF",
    "a8Qj",
    "vpFi",
    "dQWr",
    "qxnI",
    "DUZu",
    "FbZb",
    "8J1m",
    "sYVU",
    "ULaT",
    "ChwD",
    "jKPy",
    "BblH",
    "hmSN",
    "tdhO",
    "MBc5",
    "flkp",
    "1hHD",
    "iH1O",
    "UX2j",
    "PZJd",
    "TVIq",
    "auLx",
    "xfRa",
    "392A",
    "eeVY",
    "QLOr",
    "1sTG",
    "MyDx",
    "RuyX",
    "Uxtz",
    "25rG",
    "fZm1",
    "pNmS",
    "givX",
    "CxtP",
    "mKTn",
    "gi8x",
    "Y7AS",
    "PXnq",
    "iZIw",
    "fOQY",
    "LBOD",
    "B9q6",
    "PI10",
    "o2jf",
    "nZx7",
    "znBQ",
    "4rsP",
    "jXPg",
    "Y5na",
    "OKsZ",
    "O8gL",
    "W32y",
    "huxZ",
    "se47",
    "K9Xe",
    "O4kh",
    "O4cx",
    "G27U",
    "Xsw3",
    "q0Jy",
    "4rDV",
    "yoc5",
    "ZFy8",
    "nKlq",
    "NH9l",
    "iBYS",
    "n0kr",
    "e4z5",
    "Xlwh",
    "RYDj",
    "aqBz",
    "a3s6",
    "5Vus",
    "EqeC",
    "BWw1",
    "BCa4",
    "zFKz",
    "Bp1c",
    "OwTR",
};

// The scrambled text has no separators, so RESET finds the pieces by position alone and every
// table entry must have exactly this length.
constexpr int EntryLength = 4;

} // namespace

bool passwordStorable(const QString &text)
{
    // SET drops a character above 127 without a sign, so "aé" would come back as "a"; this test
    // tells a caller beforehand.
    for (const QChar ch : text)
        if (ch.unicode() >= Table.size())
            return false;
    return true;
}

QString ConvertPassword(const QString &mode, const QString &text)
{
    const QString upper = mode.toUpper();
    QString result;
    if (upper == QLatin1String("SET")) {
        for (const QChar ch : text)
            if (ch.unicode() < Table.size())
                result += QLatin1String(Table[ch.unicode()]);
    } else if (upper == QLatin1String("RESET")) {
        // Goes forward by whole entries: eight characters are read as the pieces at 0 and 4. A
        // shorter tail or an unknown piece matches no entry and adds nothing.
        for (qsizetype i = 0; i < text.size(); i += EntryLength) {
            const QString piece = text.mid(i, EntryLength);
            for (std::size_t code = 0; code < Table.size(); ++code)
                if (piece == QLatin1String(Table[code])) {
                    result += QChar(static_cast<char16_t>(code));
                    break;
                }
        }
    }
    return result;
}

std::optional<QString> protectWakePassword(const AppContext &context, const QString &password)
{
    // This is a result that holds the empty text, so the caller can tell an empty password from a
    // failure to protect one.
    if (password.isEmpty())
        return QString();
    return context.platform.secrets->protect(password);
}

QString storedWakePassword(const AppContext &context)
{
    const QString stored = context.ini.get(settings::WakePassword);
    if (!SecretProtector::isProtected(stored))
        return ConvertPassword(QStringLiteral("RESET"), stored);
    // A caller cannot tell a text that failed to unprotect from an empty password.
    return context.platform.secrets->unprotect(stored).value_or(QString());
}
