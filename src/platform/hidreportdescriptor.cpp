/*
 * Walks the items of a HID report descriptor from front to back and adds up the output bits
 * declared under each report ID. Global items only change a running state, and an Output item is
 * measured with the state in force at that point, so item order matters. The sums become one byte
 * length after the walk; a cut-off item, a bad ID or an unmatched Pop gives no result.
 */
#include "platform/hidreportdescriptor.h"

#include <QList>

#include <map>

namespace
{
enum ItemType { Main = 0, Global = 1, Local = 2 };
enum MainTag { Output = 0x9 };
enum GlobalTag { ReportSize = 0x7, ReportId = 0x8, ReportCount = 0x9, Push = 0xA, Pop = 0xB };
constexpr quint8 LongItemPrefix = 0xFE;

struct GlobalState {
    quint32 reportSize = 0;
    quint32 reportCount = 0;
    quint8 reportId = 0;
};
} // namespace

std::optional<quint16> hidOutputReportLength(const QByteArray &descriptor)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(descriptor.constData());
    const qsizetype size = descriptor.size();
    GlobalState state;
    QList<GlobalState> stack;
    std::map<quint8, quint64> outputBits; // per report ID

    qsizetype pos = 0;
    while (pos < size) {
        const quint8 prefix = bytes[pos];
        // A long item is the prefix, a size byte, a tag byte and the data, so it is stepped over
        // whole.
        if (prefix == LongItemPrefix) {
            if (pos + 2 >= size)
                return std::nullopt;
            const qsizetype dataSize = bytes[pos + 1];
            pos += 3 + dataSize;
            if (pos > size)
                return std::nullopt;
            continue;
        }
        // Size code 3 stands for four data bytes. Prefix 0x95, for example, splits into size 1,
        // type Global and tag ReportCount.
        const int dataSize = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        const int type = (prefix >> 2) & 0x3;
        const int tag = prefix >> 4;
        if (pos + 1 + dataSize > size)
            return std::nullopt;
        quint32 value = 0;
        for (int i = 0; i < dataSize; ++i)
            value |= quint32(bytes[pos + 1 + i]) << (8 * i);
        pos += 1 + dataSize;

        if (type == Main && tag == Output) {
            // Output items under one ID add up. Size 8 times count 64 gives 512 bits, hence 64
            // bytes and a result of 65.
            outputBits[state.reportId] += quint64(state.reportSize) * state.reportCount;
        } else if (type == Global) {
            switch (tag) {
            case ReportSize:
                state.reportSize = value;
                break;
            case ReportCount:
                state.reportCount = value;
                break;
            case ReportId:
                // ID 0 is reserved; here it keys the outputs of a descriptor without IDs.
                if (value == 0 || value > 0xFF)
                    return std::nullopt;
                state.reportId = quint8(value);
                break;
            case Push:
                stack.append(state);
                break;
            case Pop:
                if (stack.isEmpty())
                    return std::nullopt;
                state = stack.takeLast();
                break;
            default:
                break;
            }
        }
    }

    quint64 longest = 0;
    for (const auto &[id, bits] : outputBits)
        longest = std::max(longest, (bits + 7) / 8);
    if (longest == 0)
        return quint16(0);
    if (longest + 1 > 0xFFFF)
        return std::nullopt;
    return quint16(longest + 1);
}
