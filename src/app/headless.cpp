#include "app/headless.h"

#include "core/shippeddefaults.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QRandomGenerator>

namespace headless
{

namespace
{

// Letters and digits that cannot be taken for one another when copied by hand.
constexpr char PasswordLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
// About 92 bits from the system's random source.
constexpr int PasswordLength = 16;

} // namespace

void prepare()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool active()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

QString replaceShippedPassword(QLineEdit &passwordBox, const QString &programDir)
{
    if (passwordBox.text() != shippeddefaults::initialPassword(programDir))
        return {};
    QString password;
    for (int i = 0; i < PasswordLength; ++i) {
        password += QLatin1Char(
            PasswordLetters[QRandomGenerator::system()->bounded(int(sizeof PasswordLetters) - 1)]);
    }
    passwordBox.setText(password);
    return password;
}

QString passwordLine(const QString &user, const QString &password)
{
    return QStringLiteral("Vantolo: user %1, password %2 (shown only this once)")
        .arg(user, password);
}

} // namespace headless
