#pragma once

#include <QString>

#include <optional>

class IniEdit;

enum class RadioModel { White, Shark2, RadioMate };

// The model a stored code names: "1" or empty the white radio SHARK, "2" the
// radio SHARK 2, "RM" the Radio Mate; nothing for any other text.
std::optional<RadioModel> radioModelOf(const QString &code);
// The code stored for a model.
QString radioModelCode(RadioModel model);
// The model of the settings, read at every call.
std::optional<RadioModel> storedRadioModel(const IniEdit &ini);
