#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

#include "ExportController.h"
#include "model/Transcription.h"

// The files a transcription can be shared as. Each record holds the export's
// base name (no extension) and the finished content; records are plain values
// and may be written on any thread.

struct SRT {
    QString fileName;
    QString content;
    static QString fileExtension() { return QStringLiteral("srt"); }
    static QString mimeType() { return QStringLiteral("application/x-subrip"); }
};

struct VTT {
    QString fileName;
    QString content;
    static QString fileExtension() { return QStringLiteral("vtt"); }
    static QString mimeType() { return QStringLiteral("text/vtt"); }
};

struct SBVFile {
    QString fileName;
    QString content;
    static QString fileExtension() { return QStringLiteral("sbv"); }
    static QString mimeType() { return QStringLiteral("text/plain"); }
};

struct CSV {
    QString fileName;
    QString content;
    static QString fileExtension() { return QStringLiteral("csv"); }
    static QString mimeType() { return QStringLiteral("text/csv"); }
};

struct HTMLFile {
    QString fileName;
    QString content;
    static QString fileExtension() { return QStringLiteral("html"); }
    static QString mimeType() { return QStringLiteral("text/html"); }
};

struct PDFFile {
    QString fileName;
    QByteArray data;
    static QString fileExtension() { return QStringLiteral("pdf"); }
    static QString mimeType() { return QStringLiteral("application/pdf"); }
};

// The transcription as the command-line tool's `json` form, which its
// `export` command reads back.
struct JSONFile {
    QString fileName;
    QByteArray data;
    static QString fileExtension() { return QStringLiteral("json"); }
    static QString mimeType() { return QStringLiteral("application/json"); }
};

struct ExportFileError {
    QString description;
};

namespace ExportFile {

using Item = std::variant<SRT, VTT, SBVFile, CSV, HTMLFile, PDFFile, JSONFile>;

QString fileName(const Item &item);
QString fileExtension(const Item &item);
QString mimeType(const Item &item);
// What is written: text as UTF-8 without a byte-order mark, PDF and JSON data as is.
QByteArray bytes(const Item &item);

// <directory>/<fileName>.<extension>, or nothing when the base name is not a
// single file name (empty, "." or "..", or containing "/" or NUL). Without a
// directory: the process's private temporary folder, where files for opening
// and dragging go readable by this user only.
std::optional<QString> location(const Item &item, const QString &directory = {});

// Writes the file to its location, replacing an earlier one of the same name
// only once the new content is complete and on the disk. Returns the path
// written, or why nothing was written.
std::variant<QString, ExportFileError> write(const Item &item, const QString &directory = {});

// The same for any content: <directory>/<baseName>.<extension>.
std::variant<QString, ExportFileError> writeBytes(const QString &baseName, const QString &extension,
                                                  const QByteArray &content, const QString &directory = {});

// The six files in the order SRT, VTT, SBV, CSV, HTML, PDF. An export that
// fails yields empty content; the PDF's title is the base name.
QList<Item> all(const Transcription &transcription, const QString &baseName,
                const ExportController &controller = ExportController());

} // namespace ExportFile
