#pragma once

#include <QByteArray>

#include <optional>

// The output report byte length that a HID report descriptor declares, counted
// as Windows does: the longest output report, rounded up to whole bytes, plus one
// byte for the report ID (also when the descriptor uses no report IDs). 0 when
// the descriptor declares no output report; nothing when it is malformed.
std::optional<quint16> hidOutputReportLength(const QByteArray &descriptor);
