#pragma once

#include <functional>

// Turns SIGTERM and SIGINT into a call on the event loop's thread, so that the
// program ends through its normal exit sequence instead of dying mid-write.
namespace quitsignals
{

// Installs the handlers; onSignal runs once per signal, from the event loop.
void install(std::function<void()> onSignal);

} // namespace quitsignals
