#pragma once

#include "core/numericvalue.h"

#include <QString>

// Window positions are stored in twips (1/1440 inch; 15 twips to a pixel at
// 96 dpi): a unit that does not depend on the screen, so a settings file keeps
// its meaning when it is copied to a machine with another display.
namespace twips
{

constexpr int PerPixel = 15;

inline int toPixels(const QString &stored)
{
    return static_cast<int>(numericValue(stored)) / PerPixel;
}
inline QString fromPixels(int pixels)
{
    return QString::number(pixels * PerPixel);
}

} // namespace twips
