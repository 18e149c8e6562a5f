/*
 * Maps between stored codes and radio models. The two directions mirror each other except for the
 * empty text, which reads as White and is written back as "1".
 */
#include "core/radiomodel.h"

#include "core/iniedit.h"

std::optional<RadioModel> radioModelOf(const QString &code)
{
    if (code.isEmpty() || code == QLatin1String("1"))
        return RadioModel::White;
    if (code == QLatin1String("2"))
        return RadioModel::Shark2;
    if (code == QLatin1String("RM"))
        return RadioModel::RadioMate;
    // Matching is exact, so "rm" or "2 " names no model.
    return std::nullopt;
}

QString radioModelCode(RadioModel model)
{
    switch (model) {
    case RadioModel::White:
        return QStringLiteral("1");
    case RadioModel::Shark2:
        return QStringLiteral("2");
    case RadioModel::RadioMate:
        break;
    }
    return QStringLiteral("RM");
}

std::optional<RadioModel> storedRadioModel(const IniEdit &ini)
{
    return radioModelOf(ini.get(settings::RadioModel));
}
