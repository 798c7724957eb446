#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "Channel.h"
#include "model/Transcription.h"

struct WhisperError {
    enum class Kind {
        transcriptionFailed,
        couldNotInitializeContext,
        couldNotLoadVoiceActivityModel,
        // The engine itself failed (an assertion, memory): the model is to blame, not the recording.
        engineFailed
    };
    Kind kind = Kind::transcriptionFailed;
    std::int32_t code = 0; // whisper.cpp's return code, for transcriptionFailed
    // Which model file and what is wrong with it, for the two load failures.
    QString detail;

    static WhisperError transcriptionFailed(std::int32_t code) { return {Kind::transcriptionFailed, code, {}}; }
    static WhisperError engineFailed() { return {Kind::engineFailed, 0, {}}; }
    static WhisperError couldNotInitializeContext(QString detail = {})
    {
        return {Kind::couldNotInitializeContext, 0, std::move(detail)};
    }
    static WhisperError couldNotLoadVoiceActivityModel(QString detail)
    {
        return {Kind::couldNotLoadVoiceActivityModel, 0, std::move(detail)};
    }

    // The text shown to the user, in the current language.
    QString localizedDescription() const;

    friend bool operator==(const WhisperError &, const WhisperError &) = default;
};

// The events of one engine run: any number of newSegment and progress, then
// exactly one of error, finished or canceled.
namespace WhisperAction {
struct NewSegment {
    Segment segment;
};
struct Progress {
    double fraction = 0;
};
struct Error {
    WhisperError error;
};
struct Finished {
    QList<Segment> segments;
    // The language the engine detected, when it was asked to and heard speech.
    std::optional<std::int32_t> languageId;
    // The device that ran it ("CPU", "Vulkan0 (…)"), and the GPU the engine
    // gave up for the CPU, if one failed.
    QString processor;
    std::optional<QString> failedProcessor;
};
struct Canceled {};
} // namespace WhisperAction

using WhisperActionEvent = std::variant<WhisperAction::NewSegment, WhisperAction::Progress, WhisperAction::Error,
                                        WhisperAction::Finished, WhisperAction::Canceled>;
using WhisperActionStream = Channel<WhisperActionEvent>;
