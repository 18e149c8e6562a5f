/*
 * Translates between radio models and their names by position: a name's index in the list is the
 * model's number, so the two orders must agree.
 */
#include "settings/radiomodelname.h"

QStringList radioModelNames()
{
    return { QStringLiteral("radio SHARK （白）"), QStringLiteral("radio SHARK 2 （黒）"),
        QStringLiteral("Radio Mate") };
}

QString radioModelName(RadioModel model)
{
    return radioModelNames().at(int(model));
}

std::optional<RadioModel> radioModelNamed(const QString &name)
{
    const int index = radioModelNames().indexOf(name);
    if (index < 0)
        return std::nullopt;
    return RadioModel(index);
}
