#pragma once

#include <QString>

// Leading and trailing spaces removed (not tabs or line ends).
QString trimSpaces(const QString &text);
