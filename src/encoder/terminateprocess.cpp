/*
 * Picks a window by part of its title and hands it over to be ended. The search compares
 * upper-cased texts, looks only at a title's first 255 characters and skips untitled windows.
 */
#include "encoder/terminateprocess.h"

namespace terminateprocess
{

namespace
{
// Window titles are read into a buffer of 256 characters.
constexpr qsizetype TitleChars = 255;
} // namespace

std::optional<ProcessWindow> FindWindowByTitle(ProcessWindows &windows, const QString &searchText)
{
    const QString wanted = searchText.toUpper();
    for (const ProcessWindow &w : windows.topLevelWindows()) {
        const QString title = w.title.left(TitleChars);
        if (!title.isEmpty() && title.toUpper().contains(wanted))
            return w;
    }
    return std::nullopt;
}

void TerminateByTitle(ProcessWindows &windows, const QString &searchText)
{
    if (searchText.isEmpty())
        return;
    const std::optional<ProcessWindow> w = FindWindowByTitle(windows, searchText);
    // No match, or a match without a positive process id, ends nothing.
    if (!w || w->pid <= 0)
        return;
    windows.terminateIfWindow(*w);
}

} // namespace terminateprocess
