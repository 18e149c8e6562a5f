#pragma once

class AppContext;
class PortMappings;
class WebServing;
struct SettingsForm;

// Said after an Apply whose settings could not be written.
inline constexpr char16_t SettingsNotStoredMessage[]
    = u"ディスクがいっぱいか設定ファイルに書き込めないため、設定を保存できませんでした。\r\n"
      u"ディスクの空き容量を確認して、もう一度「適用」を押してください。";

// Apply: saves what the settings window shows, writes the streaming connection
// limit where the encoder reads it, re-arms the router mappings, puts the web
// credentials in force, restarts the web server and checks the recording folder.
class SettingsApply
{
public:
    SettingsApply(AppContext &context, PortMappings &mappings, WebServing &web);

    // False when the same port was given twice: nothing is saved, the port boxes
    // show the first and second free ports, and the window keeps its changes.
    // Also false when the password cannot be protected or is the shipped one: all
    // but the credentials is saved, and the window keeps its changes. Also false,
    // with a message, when setting.ini or registry.dat could not be written (a full
    // disk): what they held stays, and the window keeps its changes. The form's
    // connection limit shows what was saved.
    bool Command1_Click(SettingsForm &form);

private:
    // False when the limit could not be written where the encoder reads it.
    bool saveConnectionLimit(SettingsForm &form);

    AppContext &m_ctx;
    PortMappings &m_mappings;
    WebServing &m_web;
};
