#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

#include "Transcription.h"

// Where a typed text occurs in a transcription, for find and replace: each
// match in a segment's trimmed text, left to right, never overlapping (the
// next match starts after the last one ends). Without "match case" letters
// compare by ICU's simple case folding, which keeps every character in its
// place; with "whole words" a match starts and ends at ICU word boundaries.
class TextFinder {
public:
    struct Options {
        bool matchCase = false;
        bool wholeWords = false;

        friend bool operator==(const Options &, const Options &) = default;
    };

    // A stretch of one segment's trimmed text.
    struct Match {
        std::int64_t segmentId = -1;
        qsizetype start = 0;
        qsizetype length = 0;

        friend bool operator==(const Match &, const Match &) = default;
    };

    // A stretch of some text.
    struct Range {
        qsizetype start = 0;
        qsizetype length = 0;

        friend bool operator==(const Range &, const Range &) = default;
    };

    TextFinder(const QString &pattern, Options options);
    ~TextFinder();
    TextFinder(const TextFinder &) = delete;
    TextFinder &operator=(const TextFinder &) = delete;

    const QString &pattern() const { return m_pattern; }
    Options options() const { return m_options; }
    // An empty pattern matches nothing.
    bool isEmpty() const { return m_pattern.isEmpty(); }

    QList<Range> find(const QString &text) const;
    QList<Match> find(const Transcription &transcription) const;

private:
    bool isWordBoundary(const QString &text, qsizetype position) const;

    QString m_pattern;
    QString m_foldedPattern;
    Options m_options;
    // ICU's word boundaries, and the text they were last given (which they keep no copy of).
    struct WordBreaks;
    std::unique_ptr<WordBreaks> m_words;
};
