#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

#include "RunOptions.h"
#include "SourceAudio.h"

// Times are signed counts of 10 ms ticks from the start of the media file's
// audio; one tick is 160 samples at 16 kHz. A negative token time means the
// engine computed none.

struct TokenData {
    std::int64_t id = 0;
    std::int64_t tid = 0;
    float probability = 0;
    float logProbability = 0;
    float timestampProbability = 0;
    float sumTimestampProbabilities = 0;
    std::int64_t startTime = 0;
    std::int64_t endTime = 0;
    float voiceLength = 0;

    friend bool operator==(const TokenData &, const TokenData &) = default;
};

struct Token {
    std::int32_t id = 0;
    std::int32_t index = 0;
    QString text;
    TokenData data;
    std::optional<QString> speaker;

    // A marker ("[_BEG_]", "[_TT_150]") spells nothing of its segment's text.
    bool isMarker() const { return text.startsWith(QLatin1String("[_")) && text.endsWith(u']'); }

    friend bool operator==(const Token &, const Token &) = default;
};

struct Segment {
    // Its place in the transcription, from 0; renumbered whenever segments
    // come or go.
    std::int64_t index = 0;
    std::int64_t startTime = 0;
    std::int64_t endTime = 0;
    QString text; // as the engine gave it, untrimmed
    QList<Token> tokens;
    std::optional<QString> speaker;
    // Who the segment is, whatever its place: unique within its transcription,
    // never reused there, and kept through storage and editing.
    std::int64_t id = 0;

    // Empty after trimming, only music signs and punctuation, or one whole
    // [annotation] or (annotation).
    bool isNonSpeech() const;

    friend bool operator==(const Segment &, const Segment &) = default;
};

// How much of a recording could be read when it ended early (cut short,
// damaged, or shortened while it was being read). Both lengths are seconds on
// the recording's own timeline, so the read part ends where the last segment
// can end at most.
struct AudioShortfall {
    double readSeconds = 0;
    double totalSeconds = 0;

    // Nothing at all came out of the recording.
    bool isNothingRead() const { return readSeconds <= 0; }
    // "only 41:02 of 03:00:00 could be read"
    QString description() const;

    friend bool operator==(const AudioShortfall &, const AudioShortfall &) = default;
};

struct Transcription {
    QUuid id;
    QString fileName; // last path component of the media file, extension included
    QList<Segment> segments;
    SourceAudio sourceAudio;
    // With automatic detection: the language heard in most of the audio.
    std::optional<SourceAudio> detectedLanguage;
    // Set when the recording could not be read to its end; the segments cover the part read.
    std::optional<AudioShortfall> shortfall;
    // A person corrected the engine's result (which the library keeps beside it).
    bool edited = false;
    // Transcribed in the language spoken, or translated into English.
    SpeechTask task = SpeechTask::transcribe;
    // The device the engine ran on ("CPU", "Vulkan0 (…)"), when known, and
    // the GPU it gave up for the CPU on the way, if one failed.
    std::optional<QString> processor;
    std::optional<QString> failedProcessor;

    // The trimmed, non-empty segment texts joined by single spaces.
    QString text() const;
    // Gives every segment without an id of its own (negative, or one an
    // earlier segment has) a new one above all others; the rest keep theirs.
    void settleSegmentIds();
    // The place of the segment with that id, or -1.
    qsizetype indexOfSegment(std::int64_t id) const;

    friend bool operator==(const Transcription &, const Transcription &) = default;
};

// Clock time of a non-negative tick count; hours are not reduced modulo 24.
struct ClockTime {
    std::uint64_t hours = 0;
    std::uint64_t minutes = 0;
    std::uint64_t seconds = 0;
    std::uint64_t milliseconds = 0;
    double totalSeconds = 0;

    static ClockTime fromTicks(std::int64_t ticks);

    friend bool operator==(const ClockTime &, const ClockTime &) = default;
};

// The trimming every text reader applies: white space and line breaks at both ends.
QString trimmedText(const QString &text);

size_t qHash(const TokenData &value, size_t seed = 0) noexcept;
size_t qHash(const Token &value, size_t seed = 0) noexcept;
size_t qHash(const Segment &value, size_t seed = 0) noexcept;
size_t qHash(const AudioShortfall &value, size_t seed = 0) noexcept;
size_t qHash(const Transcription &value, size_t seed = 0) noexcept;
