#pragma once

#include "core/radiomodel.h"

#include <QString>
#include <QStringList>

#include <optional>

// The names of the radio models as the model box lists them.
QStringList radioModelNames();
QString radioModelName(RadioModel model);
// The model a name stands for; nothing for any other text.
std::optional<RadioModel> radioModelNamed(const QString &name);
