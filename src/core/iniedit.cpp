/*
 * Keeps the two INI files behind one class. GetIni returns the text as the file object gives it,
 * while get() puts the setting's fallback in place of an empty one.
 */
#include "core/iniedit.h"

IniEdit::IniEdit(const QString &programDir)
    : m_setting(programDir + QLatin1Char('/') + SettingFileName)
    , m_recorded(programDir + QLatin1Char('/') + RecordedFileName)
{
    m_setting.secureAtOpen();
    m_recorded.secureAtOpen();
}

QString IniEdit::GetIni(const QString &section, const QString &key) const
{
    return m_setting.value(section, key);
}

QString IniEdit::get(const Setting &setting) const
{
    const QString value = GetIni(setting.section, setting.key);
    return value.isEmpty() ? setting.fallback : value;
}

void IniEdit::PutIni(const QString &section, const QString &key, const QString &value)
{
    if (!m_setting.setValue(section, key, value))
        ++m_failedSettingWrites;
}

QString IniEdit::GetRecordedIni(const QString &section, const QString &key) const
{
    return m_recorded.value(section, key);
}

void IniEdit::PutRecordedIni(const QString &section, const QString &key, const QString &value)
{
    // A failure is not counted here; failedSettingWrites() covers setting.ini alone.
    m_recorded.setValue(section, key, value);
}

bool IniEdit::DeleteRecordedSection(const QString &section)
{
    return m_recorded.removeSection(section);
}

QString IniEdit::recordedSectionName(const QString &fileName)
{
    // "news.mp3.wma" has 12 characters and keeps the first 8, "news.mp3"; a plain "news.wma" stays
    // whole.
    if (fileName.contains(QLatin1String(".mp3.wma")))
        return fileName.left(fileName.size() - 4);
    return fileName;
}
