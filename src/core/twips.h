#pragma once

#include "core/numericvalue.h"

#include <QString>

// Window positions are stored in twips (1/1440 inch; 15 twips to a pixel at
// 96 dpi), so settings files from the original program stay valid.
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
