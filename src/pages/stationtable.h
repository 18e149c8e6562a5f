#pragma once

class AppContext;
class PageText;

// The table of the sixteen presets' station names (tuning and reservations
// pages): a row of preset ids over a row of names, for AM and for FM. Nothing
// when no preset has a name.
void stationNameTable(PageText &page, const AppContext &app);
