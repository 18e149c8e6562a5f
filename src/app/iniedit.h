#pragma once

#include "platform/inifile.h"

#include <QString>

// The settings store: setting.ini and the recorded-file index recorded.ini, both
// in the program folder. Every call reads or writes the file at that moment.
class IniEdit
{
public:
    explicit IniEdit(const QString &programDir);

    QString GetIni(const QString &section, const QString &key) const;
    void PutIni(const QString &section, const QString &key, const QString &value);

    QString GetRecordedIni(const QString &section, const QString &key) const;
    void PutRecordedIni(const QString &section, const QString &key, const QString &value);
    bool DeleteRecordedSection(const QString &section);

    // The index section of a recorded file: a ".mp3.wma" name loses its final ".wma".
    static QString recordedSectionName(const QString &fileName);

    const IniFile &settingFile() const { return m_setting; }

private:
    IniFile m_setting;
    IniFile m_recorded;
};
