#pragma once

#include <QString>

class IniEdit;
class MessageBoxes;
class Mp3Capability;
class ProcessWindows;

// What the quality box must do after a quality was chosen from its list.
struct QualityDecision {
    enum Action {
        ArmApply, // keep the choice; the window has unsaved changes
        Revert, // show revertText instead; Apply keeps its state
        Nothing, // keep the choice; Apply keeps its state
    };
    Action action = Nothing;
    QString revertText;
};

// The quality box's handler without its widget. An MP3 quality is checked
// against the MP3 switches: the user is asked to enable them, or told that the
// codec of the higher rates is missing, and a refused or failed step reverts
// the box to the stored quality (or the 64 Kbps default). Last, in every case,
// a running converter is ended.
QualityDecision qualityChosen(const QString &quality, MessageBoxes &messages, const IniEdit &ini,
    Mp3Capability &mp3, ProcessWindows &windows);
