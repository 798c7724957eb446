#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "export/ExportController.h"
#include "model/TranscriptionJson.h"
#include "model/TranscriptionJsonReader.h"

#include <algorithm>
#include <cstring>

// A saved transcription as whatever bytes `parlune-cli export` is given, and
// every export of what decodes.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

namespace {

Transcription withoutTokens(Transcription transcription)
{
    for (Segment &segment : transcription.segments)
        segment.tokens.clear();
    return transcription;
}

// The reader `export` uses, fed a few bytes at a time so that every buffer
// boundary falls somewhere: never laxer than the whole-document reader, and
// where both read a transcription, the same one.
// Whether it read one.
bool compareReaders(const QByteArray &json, const std::optional<Transcription> &whole)
{
    QString error;
    const std::optional<Transcription> kept =
        TranscriptionJsonReader::read(json, TranscriptionJsonReader::Tokens::keep, &error);
    if (kept ? !whole || !(*kept == *whole) : error.isEmpty())
        __builtin_trap();
    qsizetype offset = 0;
    const std::optional<Transcription> skipped = TranscriptionJsonReader::read(
        [&](char *buffer, qint64 capacity, QString *) {
            const qint64 length = std::min<qint64>({7, capacity, json.size() - offset});
            std::memcpy(buffer, json.constData() + offset, size_t(length));
            offset += length;
            return length;
        },
        TranscriptionJsonReader::Tokens::skip, &error);
    if (skipped.has_value() != kept.has_value() || (skipped && !(*skipped == withoutTokens(*kept))))
        __builtin_trap();
    return kept.has_value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QString error;
    const QByteArray json = FuzzSupport::bytes(data, size);
    const std::optional<Transcription> transcription = TranscriptionJson::decode(json, &error);
    const bool streamed = compareReaders(json, transcription);
    if (!transcription) {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    // What decodes is written back in a form that decodes to the same, in
    // either layout, by the reader that read it, and is written again as
    // the same bytes.
    for (const auto layout : {TranscriptionJson::Layout::compact, TranscriptionJson::Layout::indented}) {
        const QByteArray written = TranscriptionJson::encode(*transcription, layout);
        const std::optional<Transcription> again = TranscriptionJson::decode(written);
        if (!again || !(*again == *transcription) || TranscriptionJson::encode(*again, layout) != written)
            __builtin_trap();
        if (streamed && TranscriptionJsonReader::read(written, TranscriptionJsonReader::Tokens::keep) != again)
            __builtin_trap();
    }

    const ExportController exporter;
    (void)exporter.plainText(*transcription, TextFormat::transcript);
    (void)exporter.plainText(*transcription, TextFormat::paragraph);
    (void)exporter.srtText(*transcription);
    (void)exporter.vttText(*transcription);
    (void)exporter.sbvText(*transcription);
    (void)exporter.csvText(*transcription);
    (void)exporter.htmlText(*transcription);
    // Page layout is slow; large inputs would only test the fuzzer's patience.
    if (size < 4096)
        (void)exporter.pdfData(*transcription, transcription->fileName);
    return 0;
}
