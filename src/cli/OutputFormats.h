#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "model/Transcription.h"

// The files the command-line tool writes for a transcription, each as
// BASE.EXT in the output folder.
class OutputFormats {
public:
    static const QStringList &known();  // txt, paragraph, srt, vtt, sbv, csv, html, pdf, json

    // "txt,srt" and the like; nullopt with `error` set for an unknown name.
    static std::optional<OutputFormats> parse(const QString &list, QString *error);

    const QStringList &names() const { return m_names; }

    // Writes every format; returns the error texts of the files that failed.
    QStringList write(const Transcription &transcription, const QString &baseName, const QString &directory) const;

    // The file name of a format's output: BASE.txt, BASE.paragraph.txt, BASE.srt, …
    static QString fileName(const QString &format, const QString &baseName);

private:
    QStringList m_names;
};
