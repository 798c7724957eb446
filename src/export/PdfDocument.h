#pragma once

#include <QIODevice>
#include <QList>
#include <QString>

#include <optional>

struct PdfRenderError {
    QString description;
};

// One paragraph of the document: a time in small grey figures, then the text.
struct PdfParagraph {
    QString time;
    QString text;
};

// The printed form of a transcription: A4 pages with 60 pt margins, the title
// in bold on top, then the paragraphs, each line of them placed where it fits.
// Pango shapes and lays out the text (fontconfig finds a font for every
// script, emoji included) and Cairo writes the PDF with each glyph cluster
// mapped to the characters it stands for, so that the text copied, searched
// or indexed is the text written. Needs no GUI.
namespace PdfDocument {

// Writes the PDF to an open, writable device; returns nothing on success.
// The same title and paragraphs give the same bytes, however many threads
// lay out the paragraphs ahead of the pages (by default a few for a long
// document, none for a short one).
std::optional<PdfRenderError> write(const QString &title, const QList<PdfParagraph> &paragraphs, QIODevice *device,
                                    std::optional<int> layoutThreads = std::nullopt);

} // namespace PdfDocument
