#pragma once

#include "core/settings.h"
#include "platform/inifile.h"

#include <QString>

// The settings store: setting.ini and the recorded-file index recorded.ini, both
// in the program folder. A read sees the file as it is at that moment (a hand
// edit included) and parses it only when it changed; a write that stores nothing
// new leaves the file untouched. Both files are kept readable by their owner only.
class IniEdit
{
public:
    explicit IniEdit(const QString &programDir);

    static inline const QString SettingFileName = QStringLiteral("setting.ini");
    static inline const QString RecordedFileName = QStringLiteral("recorded.ini");

    QString GetIni(const QString &section, const QString &key) const;
    // A failed write leaves the file as it was and is only counted.
    void PutIni(const QString &section, const QString &key, const QString &value);
    // How many writes to setting.ini failed so far: an operation that must know
    // whether its settings were stored compares the count before and after.
    quint64 failedSettingWrites() const { return m_failedSettingWrites; }

    // A declared setting: its stored text, or its fallback when that is empty.
    QString get(const Setting &setting) const;
    void put(const Setting &setting, const QString &value)
    {
        PutIni(setting.section, setting.key, value);
    }
    // A Boolean setting: "1" is on.
    bool isOn(const Setting &setting) const { return get(setting) == QLatin1String("1"); }

    QString GetRecordedIni(const QString &section, const QString &key) const;
    void PutRecordedIni(const QString &section, const QString &key, const QString &value);
    bool DeleteRecordedSection(const QString &section);

    // The index section of a recorded file: a ".mp3.wma" name loses its final ".wma".
    static QString recordedSectionName(const QString &fileName);

    const IniFile &settingFile() const { return m_setting; }
    const IniFile &recordedFile() const { return m_recorded; }

private:
    IniFile m_setting;
    IniFile m_recorded;
    quint64 m_failedSettingWrites = 0;
};
