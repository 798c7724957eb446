#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include "model/Transcription.h"

// The files written for a transcription by the command-line tool and by the
// window's export of several, each as BASE.EXT in the output folder (or, by
// the tool, one of them on standard output).
class OutputFormats {
public:
    static const QStringList &known(); // txt, paragraph, srt, vtt, sbv, csv, html, pdf, json

    // "txt,srt" and the like; nullopt with `error` set for an unknown name.
    static std::optional<OutputFormats> parse(const QString &list, QString *error);

    const QStringList &names() const { return m_names; }

    // Subtitle lines (srt, vtt, sbv) of at most this many characters, the
    // segments cut at word boundaries; 0 writes each segment as one cue.
    void setMaxLineLength(int length) { m_maxLineLength = length; }
    int maxLineLength() const { return m_maxLineLength; }

    // The json indented for people to read, rather than compact.
    void setIndentedJson(bool indented) { m_indentedJson = indented; }

    // Whether any format asked shows the tokens: the json, and subtitle
    // lines cut at the words' own times.
    bool readsTokens() const;

    // Writes every format; returns the error texts of the files that failed.
    QStringList write(const Transcription &transcription, const QString &baseName, const QString &directory) const;
    // The bytes of the first format asked (what the tool writes to standard
    // output), or why the transcription cannot be written in it.
    std::variant<QByteArray, QString> firstFormatBytes(const Transcription &transcription,
                                                       const QString &baseName) const;

    // The paths write() writes to.
    QStringList paths(const QString &baseName, const QString &directory) const;

    // The file name of a format's output: BASE.txt, BASE.paragraph.txt, BASE.srt, …
    static QString fileName(const QString &format, const QString &baseName);

private:
    QStringList m_names;
    int m_maxLineLength = 0;
    bool m_indentedJson = false;
};
