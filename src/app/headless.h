#pragma once

// Runs where nobody can see the windows, such as a home server reached only
// over the network.
namespace headless
{

// Before the application object exists: without a display to connect to, the
// windows are drawn offscreen instead of the program failing to start.
void prepare();

// Once the application object exists: whether the windows cannot be seen.
bool active();

} // namespace headless
