#pragma once

#include <QString>

// Registry values that the encoder reads. The program writes them, and so does
// the MP3 registration tool Codalia; every one of them names its keys from here.
namespace wmencregistry
{
// HKEY_CLASSES_ROOT, default value: the most listeners served at once.
inline const QString MaxClientConnectionsKey
    = QStringLiteral("Software\\Microsoft\\Windows Media Tools\\Encoder\\MaxClientConnections");
// The limit in force while that value is missing or not a positive number.
constexpr int DefaultMaxClientConnections = 5;
// HKEY_CLASSES_ROOT, value "85" present: MP3 encoding enabled.
inline const QString Mp3EnableKey = QStringLiteral("Windows Media\\WMSDK\\AudioEncode");
inline const QString Mp3EnableValue = QStringLiteral("85");
// HKEY_LOCAL_MACHINE: the MP3 codec registration; MP3 above 56 Kbps needs one
// that does not name the limited codec.
inline const QString CodecKey
    = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32");
inline const QString CodecValue = QStringLiteral("msacm.l3acm");
inline const QString LimitedCodecFile = QStringLiteral("l3codeca.acm");
// The codec of the higher bit rates, looked for in the system folder.
inline const QString FullCodecFile = QStringLiteral("l3codecp.acm");
} // namespace wmencregistry
