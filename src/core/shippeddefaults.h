#pragma once

#include <QString>

// defaults.ini in the program folder: values shipped with the program.
namespace shippeddefaults
{

inline const QString FileName = QStringLiteral("defaults.ini");

// The web password of a new installation ([Auth] InitialPass). Everyone who
// has the program knows it.
QString initialPassword(const QString &programDir);

// The product's web page that the about box links to ([About] ProductPage).
QString productPage(const QString &programDir);

} // namespace shippeddefaults
