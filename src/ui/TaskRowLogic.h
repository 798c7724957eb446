#pragma once

#include <QString>

#include "model/TranscriptionTask.h"

// What a task row shows, decided from the task alone.
namespace TaskRowLogic {

enum class ActionControl {
    none,
    transcribe,
    cancel,
    error
};

// The control on the row's trailing side.
ActionControl actionControl(const TranscriptionTask &task);
// "none", "transcribe", "cancel" or "error", as QML compares it.
QString actionControlName(ActionControl control);

struct ProgressBar {
    bool visible = false;
    double value = 0; // 0…1
    bool indeterminate = false; // nothing measured yet: the sliding capsule
};
ProgressBar progressBar(const TranscriptionTask &task);

// The progress value that drives the time-left estimate: the fraction while
// the task is in progress, nothing in any other state.
std::optional<double> progressValue(const TranscriptionTask &task);

// The media file's name without its extension, as an export base name.
QString baseName(const TranscriptionTask &task);

// A file name as the window shows it: control characters (a line break, an
// escape) as their visible pictures ("two␊lines.wav"), so that a name never
// hides its second line nor drives the text's layout.
QString shownName(const QString &name);

} // namespace TaskRowLogic
