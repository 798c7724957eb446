#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>

#include "model/Transcription.h"

struct PdfRenderError {
    QString description;
};

// The printed form of a transcription: A4 pages with 60 pt margins, the title
// in bold on top, then one paragraph per segment in list order, each led by
// its start time in small grey figures. Needs a QGuiApplication for its fonts.
namespace PdfDocument {

// The sans-serif families asked for first; scripts they lack fall back to
// whatever installed font covers them.
QStringList fontFamilies();

// Writes the PDF to an open, writable device; returns nothing on success.
std::optional<PdfRenderError> write(const Transcription &transcription, const QString &title, QIODevice *device);

} // namespace PdfDocument
