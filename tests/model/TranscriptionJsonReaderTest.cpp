/*
 * Holds the piecewise reader, TranscriptionJsonReader::read, to the verdict of the whole-document
 * reader, TranscriptionJson::decode. A document is decoded first, then the same bytes are read
 * with tokens kept or skipped, and the outcome must be an equal record, the same record with its
 * token lists emptied, or a refusal. The bytes reach the reader as an array, as an open file or
 * through a callback that hands out small pieces. Documents are saved fixtures or text spliced
 * together by small helpers, sound and broken alike. The last two tests cut a document short and
 * let its source fail.
 */
#include <QBuffer>
#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <cstring>

#include "model/TranscriptionJson.h"
#include "model/TranscriptionJsonReader.h"
#include "support/TestSupport.h"

using TranscriptionJsonReader::Tokens;

namespace {

// Every saved transcription the sources hold: the export tests' fixtures and the fuzzer's seeds.
QStringList fixtures()
{
    QStringList files;
    for (const char *folder : {"tests/export/data", "fuzz/seeds/transcription_json"}) {
        // Subdirectories takes the search down into nested folders. A missing folder yields no
        // files and no error, so the caller has to check how many were found.
        QDirIterator it(QStringLiteral(PARLUNE_SOURCE_DIR "/") + QLatin1String(folder), {QStringLiteral("*.json")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    // QDirIterator promises no order; sorting keeps the order of the checks the same from one
    // machine to the next.
    files.sort();
    return files;
}

// Works on a copy, so the caller's record can still be compared with its tokens. The result is
// what Tokens::skip has to give: the same segments in the same order, each with an empty token
// list.
Transcription withoutTokens(Transcription transcription)
{
    for (Segment &segment : transcription.segments)
        segment.tokens.clear();
    return transcription;
}

// The bytes handed over `step` at a time, so every boundary falls inside something.
std::optional<Transcription> readInSteps(const QByteArray &json, qint64 step, Tokens tokens, QString *error)
{
    // Captured by reference below, so the position lasts from one call of the callback to the
    // next.
    qint64 offset = 0;
    return TranscriptionJsonReader::read(
        [&](char *buffer, qint64 capacity, QString *) {
            // The smallest of the step, the room in the buffer and what is left. Eight bytes with
            // a step of 3 go out as 3, 3, 2 and then 0, and that 0 tells the reader that the input
            // has ended.
            const qint64 length = std::min({step, capacity, qint64(json.size()) - offset});
            std::memcpy(buffer, json.constData() + offset, size_t(length));
            offset += length;
            return length;
        },
        tokens, error);
}

// Ends in a comma, so another member has to follow before the object can close.
const QByteArray head = R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","fileName":"a.wav",)"
                        R"("sourceAudio":{"id":-1,"code":"auto","name":"Auto Detect"},)";

QByteArray withSegments(const QByteArray &segments)
{
    // mid(1) drops the brace that the literal in front puts back. The segments are spliced in
    // unchecked, so a caller can pass several joined by commas, or something that is no segment at
    // all.
    return "{" + head.mid(1) + R"("segments":[)" + segments + "]}";
}

QByteArray segmentWithToken(const QByteArray &tokenData)
{
    // The token data goes in as raw text, so "[]" can stand where an object belongs.
    return R"({"index":0,"startTime":0,"endTime":100,"text":" Hi","tokens":[{"id":1,"index":0,"text":" Hi",)"
           R"("speaker":null,"data":)"
           + tokenData + "}]}";
}

// Tests change one value by replacing its text, and replace changes every match. "0.9" and "-0.1"
// therefore have to stay unique in here, or a case would alter more than it means to.
const QByteArray goodData = R"({"id":1,"tid":1,"probability":0.9,"logProbability":-0.1,"timestampProbability":0.5,)"
                            R"("sumTimestampProbabilities":0.5,"startTime":-1,"endTime":-1,"voiceLength":0})";

} // namespace

TEST(TranscriptionJsonReaderTest, everyFixtureReadsAsTheWholeDocumentReaderReadsIt)
{
    const QStringList files = fixtures();
    // Without a lower limit, a wrong path would leave the list empty and the loop below would pass
    // without checking anything.
    ASSERT_GE(files.size(), 6);
    for (const QString &file : files) {
        SCOPED_TRACE(qPrintable(file));
        const QByteArray json = TestSupport::readFile(file);
        QString error;
        const std::optional<Transcription> whole = TranscriptionJson::decode(json, &error);
        if (!whole) { // a seed the fuzzer starts from that is none
            EXPECT_FALSE(TranscriptionJsonReader::read(json, Tokens::keep, &error).has_value());
            EXPECT_FALSE(TranscriptionJsonReader::read(json, Tokens::skip, &error).has_value());
            continue;
        }
        // Both sides are optionals, so a refusal by the reader counts as a difference here, and
        // the error it left is printed with it.
        EXPECT_EQ(TranscriptionJsonReader::read(json, Tokens::keep, &error), whole) << qPrintable(error);
        EXPECT_EQ(TranscriptionJsonReader::read(json, Tokens::skip, &error), withoutTokens(*whole));
        // One byte at a time splits every number, escape, keyword and multi-byte character, so the
        // reader has to carry its state across each boundary.
        EXPECT_EQ(readInSteps(json, 1, Tokens::keep, &error), whole) << "a byte at a time";
        // Each in both layouts, as written now.
        for (const auto layout : {TranscriptionJson::Layout::compact, TranscriptionJson::Layout::indented}) {
            const QByteArray again = TranscriptionJson::encode(*whole, layout);
            EXPECT_EQ(TranscriptionJsonReader::read(again, Tokens::keep, &error), whole) << qPrintable(error);
        }
        // The overload for a device needs it open already. This also takes the bytes straight from
        // disk instead of from the array read above.
        QFile device(file);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        EXPECT_EQ(TranscriptionJsonReader::read(device, Tokens::keep, &error), whole) << "from a file";
    }
}

// What only a hand-written file holds, read the same by both.
TEST(TranscriptionJsonReaderTest, oddButValidDocumentsReadAsTheWholeDocumentReaderReadsThem)
{
    const QByteArray segment = R"({"index":0,"startTime":0,"endTime":100,"text":" Hi"})";
    // Several cases put a bad value before a good one: "fileName":5,"fileName":"b.wav" reads as
    // b.wav, so a reader that refused the first value on sight would fail. The endTime
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to 2^53; the next
    // value up, 2^53 + 2, is among the refused documents of the next test.
    const QByteArray cases[] = {
        // A key given twice counts as the last one.
        withSegments(segment).replace(R"("fileName":"a.wav")", R"("fileName":5,"fileName":"b.wav")"),
        withSegments(segment).replace(R"("segments":[)", R"("segments":7,"segments":[)"),
        withSegments(segment + "," + segment).replace(R"("segments":[)", R"("segments":[{"index":"x"}],"segments":[)"),
        withSegments(R"({"index":0,"startTime":0,"endTime":1,"text":"a","text":"b","speaker":1,"speaker":"S"})"),
        // Unknown members of any shape and depth (up to the nesting Qt allows).
        withSegments(segment).replace(R"("fileName")", R"("extra":)" + QByteArray(1000, '[') + QByteArray(1000, ']')
                                                           + R"(,"more":{"a":[1,{"b":null}]},"fileName")"),
        withSegments(R"({"index":0,"startTime":0,"endTime":1,"text":"a","x":{"tokens":5}})"),
        // Escapes, surrogate pairs and a lone low surrogate, which Qt keeps.
        withSegments(
            R"({"index":0,"startTime":0,"endTime":1,"text":"\u00e9\ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t \udc00 \u0000"})"),
        // Numbers: integral doubles as integers, exponents, the edge of exact integers, tiny floats.
        withSegments(R"({"index":1.0,"startTime":1e2,"endTime":9007199254740993,"text":"a","id":-0})"),
        withSegments(segmentWithToken(QByteArray(goodData).replace("0.9", "2.5e-324").replace("-0.1", "-1e-300"))),
        withSegments(segmentWithToken(QByteArray(goodData).replace("0.9", "123456789012345678901234567890"))),
        // White space of every kind JSON has, around everything.
        " \t\r\n" + withSegments(segment).replace(",", " ,\n\t").replace(":", "\r: ") + "\n\n",
        // A byte-order mark, which Qt passes over.
        "\xef\xbb\xbf" + withSegments(segment),
        // Optional parts as null.
        withSegments(R"({"index":0,"startTime":0,"endTime":1,"text":"a","tokens":null,"speaker":null})")
            .replace(R"("fileName")",
                     R"("shortfall":null,"detectedLanguage":null,"task":null,"processor":null,"fileName")"),
        withSegments(segment).replace(
            R"("fileName")", R"("shortfall":{"readSeconds":1.5,"totalSeconds":3},"task":"translate","fileName")"),
    };
    for (const QByteArray &json : cases) {
        // Cut to 200 bytes, since one case holds two thousand brackets.
        SCOPED_TRACE(json.left(200).constData());
        QString error;
        const std::optional<Transcription> whole = TranscriptionJson::decode(json, &error);
        // Has to stop the test: if decode refused the case, two empty optionals would compare
        // equal and the checks below would pass for nothing.
        ASSERT_TRUE(whole.has_value()) << qPrintable(error);
        EXPECT_EQ(TranscriptionJsonReader::read(json, Tokens::keep, &error), whole) << qPrintable(error);
        // Pieces of three bytes together with skipping, so that this line and the one before cover
        // both token modes and both ways of feeding.
        EXPECT_EQ(readInSteps(json, 3, Tokens::skip, &error), withoutTokens(*whole)) << qPrintable(error);
    }
}

// Not a transcription: refused by both, with decode's own words where the JSON itself is sound.
TEST(TranscriptionJsonReaderTest, badDocumentsAreRefusedAsTheWholeDocumentReaderRefusesThem)
{
    const QByteArray segment = R"({"index":0,"startTime":0,"endTime":100,"text":" Hi"})";
    // Limits are approached from just outside: 2147483648 is one more than a 32-bit signed integer
    // holds, 1e300 fits a double but not a float, and 1e400 does not even fit a double. The three
    // broken strings hold a cut-off UTF-8 sequence, an encoded surrogate and an overlong zero.
    // QByteArray("\0{}", 3) needs its length, since the text would otherwise end at the zero byte.
    const QByteArray cases[] = {
        "[]",
        "5",
        "{}",
        withSegments(segment).replace(R"("id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f")", R"("id":"x")"),
        withSegments(segment).replace(R"("fileName":"a.wav",)", ""),
        withSegments(segment).replace(R"("name":"Auto Detect")", R"("name":null)"),
        withSegments(segment).replace(R"("segments":[)", R"("segments":[],"segments":{"a":[)") + "}",
        withSegments(segment + ",5"),
        withSegments(R"({"index":0.5,"startTime":0,"endTime":1,"text":""})"),
        withSegments(R"({"index":0,"startTime":0,"endTime":1,"text":"","id":null})"),
        withSegments(R"({"index":0,"startTime":9007199254740994,"endTime":1,"text":""})"),
        withSegments(R"({"index":0,"startTime":-9223372036854775809,"endTime":1,"text":""})"),
        withSegments(R"({"index":0,"startTime":0,"endTime":1,"text":"","tokens":{}})"),
        withSegments(R"({"index":0,"startTime":0,"endTime":1,"text":"","tokens":[null]})"),
        withSegments(R"({"index":0,"startTime":0,"endTime":1,"text":"","tokens":[{"id":1}]})"),
        // A token's values, which a reader that skips tokens checks all the same.
        withSegments(segmentWithToken(QByteArray(goodData).replace("0.9", "1e300"))),
        withSegments(segmentWithToken(QByteArray(goodData).replace("0.9", "\"0.9\""))),
        withSegments(segmentWithToken(QByteArray(goodData).replace(R"("tid":1)", R"("tid":1.5)"))),
        withSegments(segmentWithToken(QByteArray(goodData).replace(R"("tid":1,)", ""))),
        withSegments(segmentWithToken("[]")),
        withSegments(segmentWithToken(goodData).replace(R"("id":1,"index":0)", R"("id":2147483648,"index":0)")),
        withSegments(segmentWithToken(goodData).replace(R"("speaker":null)", R"("speaker":[])")),
        withSegments(segment).replace(R"("fileName")", R"("shortfall":{"readSeconds":1},"fileName")"),
        withSegments(segment).replace(R"("fileName")", R"("shortfall":{"readSeconds":-1,"totalSeconds":5},"fileName")"),
        withSegments(segment).replace(R"("fileName")", R"("task":"summarise","fileName")"),
        withSegments(segment).replace(R"("fileName")", R"("detectedLanguage":"German","fileName")"),
        withSegments(segment).replace(R"("fileName")", R"("processor":3,"fileName")"),
        // Not JSON at all, or not whole.
        "",
        "\xef\xbb\xbf{}",
        withSegments(segment).chopped(1),
        withSegments(segment) + "{}",
        withSegments(segment) + QByteArray("\0{}", 3),
        withSegments("{\"index\":0,\"startTime\":0,\"endTime\":1,\"text\":\"\xc3(\"}"),
        withSegments("{\"index\":0,\"startTime\":0,\"endTime\":1,\"text\":\"\xed\xa0\x80\"}"),
        withSegments("{\"index\":0,\"startTime\":0,\"endTime\":1,\"text\":\"\xc0\x80\"}"),
        withSegments(segmentWithToken(QByteArray(goodData).replace("0.9", "1e400"))),
        withSegments(segmentWithToken(QByteArray(goodData).replace("0.9", "-1e-400"))),
        withSegments(segmentWithToken(QByteArray(goodData).replace("0.9", QByteArray(400, '9')))),
        withSegments(segmentWithToken(QByteArray(goodData).replace("0.9", "NaN"))),
        withSegments(segment).replace(R"("fileName")",
                                      R"("x":)" + QByteArray(1025, '[') + QByteArray(1025, ']') + R"(,"fileName")"),
        QByteArray(100000, '['),
        QByteArray(100000, '{'),
    };
    for (const QByteArray &json : cases) {
        // Percent-encoding turns zero bytes and broken UTF-8 into printable text; the listed
        // characters are exempt so that the JSON stays legible.
        SCOPED_TRACE(json.left(200).toPercentEncoding(" {}[]\":,").constData());
        QString wholeError;
        ASSERT_FALSE(TranscriptionJson::decode(json, &wholeError).has_value());
        for (const Tokens tokens : {Tokens::keep, Tokens::skip}) {
            QString error;
            EXPECT_FALSE(TranscriptionJsonReader::read(json, tokens, &error).has_value());
            // The prefix tells a sound JSON document with wrong content from text that does not
            // parse. For the first the two messages must be identical; for the second the reader
            // may word the cause its own way after a fixed beginning.
            if (wholeError.startsWith(QLatin1String("Not a transcription")))
                EXPECT_EQ(error, wholeError);
            else
                EXPECT_TRUE(error.startsWith(QLatin1String("Not valid JSON: "))) << qPrintable(error);
        }
    }
}

// Tries every length from 0 to one byte less than the whole. Each such prefix lacks at least the
// closing brace of the root, so none may pass as a shorter transcription.
TEST(TranscriptionJsonReaderTest, everyCutOfADocumentIsRefused)
{
    Transcription transcription = *TranscriptionJson::decode(
        TestSupport::readFile(QStringLiteral(PARLUNE_SOURCE_DIR "/tests/export/data/speakers.json")));
    // The fixture is given these two optional parts so that cuts fall inside their objects as
    // well.
    transcription.shortfall = AudioShortfall{1.5, 3};
    transcription.detectedLanguage = SourceAudio{0, QStringLiteral("en"), QStringLiteral("English")};
    const QByteArray json = TranscriptionJson::encode(transcription);
    // Only white space may go from the end.
    const QByteArray whole = json.trimmed();
    for (qsizetype length = 0; length < whole.size(); ++length) {
        QString error;
        EXPECT_FALSE(TranscriptionJsonReader::read(whole.left(length), Tokens::skip, &error).has_value()) << length;
        EXPECT_TRUE(error.startsWith(QLatin1String("Not valid JSON: "))) << length << qPrintable(error);
    }
    // The uncut bytes do read, which shows that the refusals above came from the cut and not from
    // the document.
    EXPECT_EQ(TranscriptionJsonReader::read(whole, Tokens::keep), transcription);
}

TEST(TranscriptionJsonReaderTest, aSourceThatFailsEndsTheReadingWithItsOwnError)
{
    const QByteArray json = withSegments(R"({"index":0,"startTime":0,"endTime":100,"text":" Hi"})");
    // Failing at once, in the middle, and after the last byte. In the third case the reader has a
    // complete document in hand and must still ask for more, meet the error and return nothing.
    for (const qint64 failAt : {qint64(0), qint64(10), qint64(json.size())}) {
        qint64 offset = 0;
        QString error;
        const auto read = TranscriptionJsonReader::read(
            [&](char *buffer, qint64 capacity, QString *readError) -> qint64 {
                // Tested before copying, so every byte in front of failAt is delivered first. With
                // failAt 10 and a large buffer, the first call gives 10 bytes and the second gives
                // -1.
                if (offset >= failAt) {
                    *readError = QStringLiteral("Input/output error");
                    return -1;
                }
                // Above zero whenever the buffer has room, because offset is still below failAt; a
                // 0 would mean the end of the input instead of a failure.
                const qint64 length = std::min(capacity, failAt - offset);
                std::memcpy(buffer, json.constData() + offset, size_t(length));
                offset += length;
                return length;
            },
            Tokens::keep, &error);
        EXPECT_FALSE(read.has_value()) << failAt;
        // The source's message has to arrive word for word, without the "Not valid JSON: " that a
        // document cut at the same place would get.
        EXPECT_EQ(error, QStringLiteral("Input/output error")) << failAt;
    }
}
