#pragma once

#include "pages/pagetext.h"

#include <QString>
#include <QStringList>

class AppContext;
class PageServices;

// Host of the player vendor's ActiveX download server in the embedded player's CODEBASE.
inline constexpr char PlayerCodebaseHost[] = "activex.microsoft.com";

// The tuning page: applies a pressed preset button (buttons: 16 texts, "AM1".."FM8"
// at their own positions) and returns the page for a browser that reached us as host.
PageText DefaultPage(
    AppContext &app, PageServices &services, const QStringList &buttons, const QString &host);
