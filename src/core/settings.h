#pragma once

#include <QString>

// One key of setting.ini: where it lives and what an empty value stands for.
// Each key is declared once below and read through that declaration, still from
// the file at every use, so a hand edit acts at the next read.
struct Setting {
    QString section;
    QString key;
    // The text that an absent or empty value counts as; empty for most keys.
    QString fallback = {};
};

namespace settings
{

inline const Setting SettingsWindowTop { QStringLiteral("Pos_M"), QStringLiteral("Top") };
inline const Setting SettingsWindowLeft { QStringLiteral("Pos_M"), QStringLiteral("Left") };
inline const Setting PlayerWindowTop { QStringLiteral("Pos_D"), QStringLiteral("Top") };
inline const Setting PlayerWindowLeft { QStringLiteral("Pos_D"), QStringLiteral("Left") };
inline const Setting HiddenInTray { QStringLiteral("Pos"), QStringLiteral("Hide") };
inline const Setting FirstStartDone { QStringLiteral("Setup"), QStringLiteral("Initialize") };
inline const Setting ProfilesCopied { QStringLiteral("Profiles"), QStringLiteral("Copy") };
inline const Setting Mp3ProfilesCopied { QStringLiteral("Profiles"), QStringLiteral("CopyMP3") };
inline const Setting RadioModel { QStringLiteral("Device"), QStringLiteral("Version") };
inline const Setting AudioDevice { QStringLiteral("Device"), QStringLiteral("Audio") };
inline const Setting Quality { QStringLiteral("Audio"), QStringLiteral("Quality"),
    QStringLiteral("Windows Media Audio 8 for Dial-up Modem (CD quality, 64 Kbps)") };
inline const Setting WebPort { QStringLiteral("WebServer"), QStringLiteral("Port") };
inline const Setting StreamingPort { QStringLiteral("Streaming"), QStringLiteral("Port") };
inline const Setting MaxConnection { QStringLiteral("Streaming"), QStringLiteral("MaxConnection") };
inline const Setting WebUser { QStringLiteral("Auth"), QStringLiteral("User") };
inline const Setting WebPass { QStringLiteral("Auth"), QStringLiteral("Pass") };
inline const Setting SleepAfterRecording { QStringLiteral("Power"), QStringLiteral("Sleep") };
inline const Setting WakeUp { QStringLiteral("Power"), QStringLiteral("WakeUp") };
inline const Setting DenySleep { QStringLiteral("Power"), QStringLiteral("DenySleep") };
inline const Setting WakeUserName { QStringLiteral("Power"), QStringLiteral("UserName") };
inline const Setting WakePassword { QStringLiteral("Power"), QStringLiteral("Password") };
inline const Setting HibernOrSuspend { QStringLiteral("Power"), QStringLiteral("HibernOrSuspend"),
    QStringLiteral("Hibern") };
inline const Setting RecordingFolder { QStringLiteral("Files"), QStringLiteral("Location") };
inline const Setting PresetsWritten { QStringLiteral("Preset"), QStringLiteral("Initialize") };
inline const Setting CurrentStation { QStringLiteral("Station"), QStringLiteral("Current") };
inline const Setting UPnPActive { QStringLiteral("UPnP"), QStringLiteral("Active") };
inline const Setting ConvertFile { QStringLiteral("Convert"), QStringLiteral("File") };
inline const Setting InternetPeers { QStringLiteral("Options"), QStringLiteral("Internet") };
inline const Setting ResumeBefore { QStringLiteral("Resume"), QStringLiteral("Before"),
    QStringLiteral("3") };
inline const Setting Mute { QStringLiteral("Sound"), QStringLiteral("Mute") };
inline const Setting AddressListUrl1 { QStringLiteral("AddressCheck"), QStringLiteral("ListURL1") };
inline const Setting AddressListUrl2 { QStringLiteral("AddressCheck"), QStringLiteral("ListURL2") };
inline const Setting AddressUrl { QStringLiteral("AddressCheck"), QStringLiteral("AddressURL") };

// The frequency of preset index 0..15 ("AM1".."FM8" in section Preset).
Setting preset(int index);
// The station name of preset index 0..15 (section "Station-1".."Station-16").
Setting stationName(int index);

} // namespace settings
