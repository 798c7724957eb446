#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// What a run asks of the engine besides the spoken language.
enum class SpeechTask {
    transcribe, // the text in the language spoken
    translate // whisper's own translation into English
};

// How a run names who speaks.
enum class SpeakerLabeling {
    none,
    // Each segment gets the speaker whose channel carries clearly the most
    // energy over its time (a recording with one voice per channel).
    byChannel
};

struct RunOptions {
    SpeechTask task = SpeechTask::transcribe;
    SpeakerLabeling speakers = SpeakerLabeling::none;
    // Names and terms as they are spelled: whisper's initial prompt, given to
    // every window of the recording. Empty: none.
    QString vocabulary;

    friend bool operator==(const RunOptions &, const RunOptions &) = default;
};

// "transcribe", "translate"
QString rawValue(SpeechTask task);
std::optional<SpeechTask> speechTaskFromRawValue(const QString &raw);

size_t qHash(const RunOptions &value, size_t seed = 0) noexcept;
