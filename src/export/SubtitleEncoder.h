#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

#include "model/Transcription.h"

struct SubtitleCue {
    QString identifier; // written by WebVTT only
    int position = 0; // the SubRip number
    ClockTime start;
    ClockTime end;
    QString text;
    std::optional<QString> speaker; // who speaks, when known
};

struct SubtitleEncodingError {
    QString description;
};

// Writers of the four time-coded formats. Cues are written in order of their
// start (stable). So that every reader finds each cue whole, SubRip, WebVTT
// and SBV leave out the blank lines of a text, WebVTT writes "&", "<" and ">"
// as entities, and a SubRip or WebVTT cue that does not end after its start
// ends one tick (10 ms) after it. CSV writes the text as it is, quoted.
// A cue's speaker starts its text ("Speaker 1: ") in SubRip and SBV, is a
// voice span in WebVTT ("<v Speaker 1>", escaped as the text is) and a
// column of CSV's own, there only when some cue has a speaker.
namespace SubtitleEncoder {

QList<SubtitleCue> sortedByStart(QList<SubtitleCue> cues);

QString srt(const QList<SubtitleCue> &cues);
QString vtt(const QList<SubtitleCue> &cues);
// Fails on the first cue whose text is empty.
std::variant<QString, SubtitleEncodingError> sbv(const QList<SubtitleCue> &cues);
QString csv(const QList<SubtitleCue> &cues);

} // namespace SubtitleEncoder
