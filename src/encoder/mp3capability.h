#pragma once

#include <QString>

class AppContext;
class ProgramLauncher;

// Checks and sets the MP3 switches for the quality dialogue. On Windows class
// "VISTA" the registration tool writes them: it is started and not waited for,
// and its effect shows only in a later MP3Capability.
class Mp3Capability
{
public:
    // Result words of MP3Capability.
    static inline const QString Capable = QStringLiteral("Capable");
    static inline const QString NotCapable = QStringLiteral("Not Capable");
    static inline const QString Limited = QStringLiteral("Limited");
    static inline const QString LimitedNoFile = QStringLiteral("Limited_NoFile");
    // The registration tool's file in the program folder.
    static inline const QString CodaliaProgram = QStringLiteral("Codalia");

    Mp3Capability(AppContext &ctx, ProgramLauncher &launcher);

    QString MP3Capability() const;
    void AddMP3Capability();
    // Before "VISTA": true when the full codec is in the system folder and its
    // registration was written. On "VISTA": true when the tool was started,
    // false when the registration names the full codec already.
    bool ExpandMP3BitRate();

private:
    bool onVersion6() const;
    void startCodalia(const QString &parameters);

    AppContext &m_ctx;
    ProgramLauncher &m_launcher;
};
