#pragma once

#include "pages/pagetext.h"

#include <QString>
#include <QStringList>

class AppContext;
class PageServices;

// The preset page: stores the frequencies that lie in the radio model's band
// (frequencies: 16 texts in preset order) and, when the set button was pressed,
// all 16 station names; returns the page built from what is now stored.
PageText PresetPage(AppContext &app, PageServices &services, const QStringList &frequencies,
    const QStringList &names, const QString &set);
