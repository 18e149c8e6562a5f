#pragma once

#include "platform/processes.h"

#include <QString>

#include <optional>

// Ends another program known only by a part of its window title: the outside
// converter "Transcodo" at start-up, on a quality choice and at close.
namespace terminateprocess
{

// The converter is started under this name, which stands for its window title.
inline const QString ConverterTitle = QStringLiteral("Transcodo");

// The first top-level window, in Z order, whose title contains the search text
// without regard to letter case; nothing when none matches.
std::optional<ProcessWindow> FindWindowByTitle(ProcessWindows &windows, const QString &searchText);

// Ends the process of the first matching window only. An empty search text
// ends nothing (it would match every window).
void TerminateByTitle(ProcessWindows &windows, const QString &searchText);

} // namespace terminateprocess
