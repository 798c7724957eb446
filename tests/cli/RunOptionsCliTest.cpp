/*
 * Runs the built command-line program as a child process and judges it by its exit status, its two
 * output streams and the files it leaves behind. The fixture gives each test fresh working,
 * settings and temporary directories, so a relative name such as a.wav means the same file to the
 * test and to the program. Export tests start from saved transcriptions and compare the output
 * with stored files, while transcribing tests first synthesize audio with espeak-ng or sox and
 * feed it to a generated model. Where bytes alone would prove little, pdftotext, node or ffmpeg
 * reads the output back.
 */
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "media/MediaFixtures.h"
#include "model/TranscriptionJson.h"
#include "support/TestSupport.h"

// Translation, the vocabulary and speakers through the command-line tool, and
// the formats it writes with and without speakers, against the bytes expected.

namespace {

// What one child process left behind. The status is the exit code after a normal exit and -1 after
// a crash, so a crash cannot pass for the 0, 1 or 2 that the tests expect.
struct Result {
    int status = -1;
    QString out;
    QString err;
};

// Compiled in as a path into the source tree, because the child processes run in a temporary
// directory where a relative path would not lead here.
const QString dataDir = QStringLiteral(PARLUNE_SOURCE_DIR "/tests/export/data");

const QStringList allFormats{QStringLiteral("txt"),  QStringLiteral("paragraph"), QStringLiteral("srt"),
                             QStringLiteral("vtt"),  QStringLiteral("sbv"),       QStringLiteral("csv"),
                             QStringLiteral("html"), QStringLiteral("pdf"),       QStringLiteral("json")};

// Both txt and paragraph are text files, so paragraph takes a double suffix to keep them apart in
// one folder: interview gives interview.txt and interview.paragraph.txt, while srt gives plain
// interview.srt.
QString outputName(const QString &base, const QString &format)
{
    return format == QLatin1String("paragraph") ? base + QStringLiteral(".paragraph.txt") : base + u'.' + format;
}

class RunOptionsCliTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        // The prompt test writes its settings file below this same folder,
        // config/Parlune/Parlune.ini, so the two paths have to change together.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.path());
        // No test creates this folder, so results cannot come to depend on models that happen to
        // be installed on the machine. Transcribing runs name their model explicitly.
        environment.insert(QStringLiteral("PARLUNE_MODELS_DIR"), dir.filePath(QStringLiteral("no-models")));
    }

    // Waits up to 120 seconds for the program and then collects both streams as UTF-8. They stay
    // separate because an export to "-" puts the document on standard output, while the tests look
    // for messages on standard error.
    Result run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        // Lets tests pass bare names such as a.wav or long.txt and look for the results through
        // path().
        process.setWorkingDirectory(dir.path());
        process.start(program, arguments);
        process.waitForFinished(120000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }
    Result cli(const QStringList &arguments) const { return run(QStringLiteral(PARLUNE_CLI), arguments); }

    // Only builds the argument list; cli() runs it. Callers put their own options first and the
    // audio files last, since whatever they pass is appended unchanged.
    QStringList transcribe(const QStringList &more) const
    {
        return QStringList{QStringLiteral("transcribe"), QStringLiteral("--model"), TestSupport::generatedModel(),
                           QStringLiteral("--no-vad"),   QStringLiteral("-t"),      QStringLiteral("2")}
               + more;
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Every format exported from the saved transcription, each against its expected bytes.
    void expectExportsAsIn(const QString &json, const QString &expectedFolder, const QStringList &formats)
    {
        // Strips the last suffix only, so interview.json gives interview, the stem the expected
        // files are named by. The asserts below leave this helper, not the calling test.
        const QString base = QFileInfo(json).completeBaseName();
        const Result result = cli({QStringLiteral("export"), QStringLiteral("-f"), formats.join(u','),
                                   QStringLiteral("-o"), path(QStringLiteral("out")), json});
        ASSERT_EQ(result.status, 0) << qPrintable(result.err);
        for (const QString &format : formats) {
            const QString name = outputName(base, format);
            const QByteArray written = TestSupport::readFile(path(QStringLiteral("out/") + name));
            const QByteArray expected = TestSupport::readFile(expectedFolder + u'/' + name);
            // Everything but json must match its stored file byte for byte. The stored json is the
            // indented form, so it is compared by content first and by bytes only in the --pretty
            // run.
            if (format != QLatin1String("json")) {
                EXPECT_EQ(written, expected) << qPrintable(name);
                continue;
            }
            // The json is compact now: the same transcription, in the fewest bytes.
            const std::optional<Transcription> before = TranscriptionJson::decode(expected);
            ASSERT_TRUE(before.has_value());
            EXPECT_EQ(TranscriptionJson::decode(written), before);
            EXPECT_EQ(written, TranscriptionJson::encode(*before));
            // Guards against indentation creeping back in: for a stored file of 3000 bytes the
            // compact one must stay under 2000.
            EXPECT_LT(written.size(), expected.size() * 2 / 3);
            // Indented on request, as every earlier version wrote it.
            const Result pretty = cli({QStringLiteral("export"), QStringLiteral("-f"), QStringLiteral("json"),
                                       QStringLiteral("--pretty"), QStringLiteral("-o"), QStringLiteral("-"), json});
            ASSERT_EQ(pretty.status, 0) << qPrintable(pretty.err);
            // run() decoded the output from UTF-8, so encoding it again restores the bytes for
            // comparison.
            EXPECT_EQ(pretty.out.toUtf8(), expected);
        }
    }

    // Working directory of the child processes, holding inputs, outputs and settings. Temporary
    // files go to the second directory so that they do not mix with the outputs under test.
    QTemporaryDir dir;
    QTemporaryDir temp;
    // Starts from the real environment so that PATH still leads to node, ffmpeg and pdftotext.
    // SetUp() replaces four variables in this copy, which leaves the test process itself
    // untouched.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

} // namespace

// The PDF is compared byte for byte here too, so nothing that varies between runs, such as a
// creation time, may get into it.
TEST_F(RunOptionsCliTest, withoutSpeakersEveryFormatIsWrittenAsBefore)
{
    expectExportsAsIn(dataDir + QStringLiteral("/interview.json"), dataDir + QStringLiteral("/without-speakers"),
                      allFormats);
}

TEST_F(RunOptionsCliTest, speakersAreInEveryFormat)
{
    QStringList formats = allFormats;
    // The PDF has no byte comparison in this test; its text is extracted and searched below
    // instead.
    formats.removeAll(QStringLiteral("pdf"));
    expectExportsAsIn(dataDir + QStringLiteral("/speakers.json"), dataDir + QStringLiteral("/with-speakers"), formats);

    // The PDF's text names them before what they said.
    const Result pdf = cli({QStringLiteral("export"), QStringLiteral("-f"), QStringLiteral("pdf"), QStringLiteral("-o"),
                            path(QStringLiteral("pdf")), dataDir + QStringLiteral("/speakers.json")});
    ASSERT_EQ(pdf.status, 0) << qPrintable(pdf.err);
    const Result text =
        run(QStringLiteral("pdftotext"), {path(QStringLiteral("pdf/speakers.pdf")), QStringLiteral("-")});
    ASSERT_EQ(text.status, 0) << qPrintable(text.err);
    // The third line has no name because a segment without a speaker gets no prefix. The second
    // and fourth check that &, < and > arrive as plain characters, in the text as well as in a
    // name.
    for (const char *line :
         {"00:00:00 Speaker 1: Guten Morgen, Frau Schäfer.", "00:00:02 Speaker 2: Ist 3 < 4 & 5 > 2?",
          "00:00:06 \"Zitat\", sagte sie.", "00:00:09 Dr. Ö & <Ober>: Und Sie, Herr Ober?",
          "01:00:00 Speaker 1: Nach einer Stunde."}) {
        EXPECT_TRUE(text.out.contains(QString::fromUtf8(line))) << line << "\n" << qPrintable(text.out);
    }
}

TEST_F(RunOptionsCliTest, independentReadersFindTheVoicesOfTheWebVttFile)
{
    const QString vtt = dataDir + QStringLiteral("/with-speakers/speakers.vtt");
    const QString packages = QStringLiteral(PARLUNE_NPM_DIR);
    // The parser is an npm package outside the build, so its absence skips the test rather than
    // failing it.
    if (!QFileInfo::exists(packages + QStringLiteral("/node_modules/webvtt-parser/package.json")))
        GTEST_SKIP() << "webvtt-parser is not installed in " << qPrintable(packages) << " (npm install failed?)";
    const Result read = run(QStringLiteral("node"),
                            {QStringLiteral(PARLUNE_SOURCE_DIR "/tests/cli/webvtt/read-voices.js"), packages, vtt});
    ASSERT_EQ(read.status, 0) << qPrintable(read.err);
    // The script prints one JSON line with the parser's errors and then one line per cue. Empty
    // parts are dropped because the final newline would otherwise count as a further cue.
    QStringList lines = read.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // Taking the first line off leaves only cues, so from here on line i belongs to segment i.
    EXPECT_EQ(QJsonDocument::fromJson(lines.takeFirst().toUtf8())[QStringLiteral("errors")].toArray().size(), 0)
        << qPrintable(read.out);

    // The parser hands a voice's name over as written in the tag; entities
    // there are the file's escaping of "&", "<" and ">".
    const auto unescaped = [](QString name) {
        // The ampersand has to come last. A name containing the literal text &lt; is written as
        // &amp;lt; and must come back as &lt;, but replacing &amp; first would turn it into a bare
        // <.
        return name.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
    };
    const auto transcription =
        TranscriptionJson::decode(TestSupport::readFile(dataDir + QStringLiteral("/speakers.json")));
    ASSERT_TRUE(transcription);
    ASSERT_EQ(lines.size(), transcription->segments.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject cue = QJsonDocument::fromJson(lines[i].toUtf8()).object();
        const Segment &segment = transcription->segments[i];
        // A cue without a voice tag must belong to a segment without a speaker; an empty name
        // would not be equal to that.
        EXPECT_EQ(cue[QStringLiteral("voice")].isNull()
                      ? std::nullopt
                      : std::optional(unescaped(cue[QStringLiteral("voice")].toString())),
                  segment.speaker)
            << i;
        QString text = trimmedText(segment.text);
        // A blank line ends a cue in WebVTT, so a paragraph break inside a segment can only be
        // written as a single line break.
        text.replace(QLatin1String("\n\n"), QLatin1String("\n"));
        EXPECT_EQ(cue[QStringLiteral("text")].toString(), text) << i;
    }

    // ffmpeg reads the same cues and keeps every word of them.
    const Result converted =
        run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), vtt,
                                       QStringLiteral("-f"), QStringLiteral("srt"), QStringLiteral("-")});
    ASSERT_EQ(converted.status, 0) << qPrintable(converted.err);
    for (const Segment &segment : transcription->segments) {
        // Takes the part after the last line break, or the whole text if there is none. A cue cut
        // short at a break would lose exactly this part.
        const QString last = trimmedText(segment.text).section(u'\n', -1);
        EXPECT_TRUE(converted.out.contains(last)) << qPrintable(last) << "\n" << qPrintable(converted.out);
    }
}

TEST_F(RunOptionsCliTest, aTranslationIsRecordedAndSaidForEachFile)
{
    ASSERT_TRUE(TestSupport::runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path(QStringLiteral("a.wav")),
                                                                   QStringLiteral("Good day.")}));
    // The speech is English, but -l names German, so the language in the message comes from the
    // option and does not hang on what the generated model would detect.
    const Result result = cli(transcribe({QStringLiteral("--translate"), QStringLiteral("-l"), QStringLiteral("de"),
                                          QStringLiteral("-f"), QStringLiteral("json,txt"), QStringLiteral("--prompt"),
                                          QStringLiteral("Schäfer, Oberhausen"), QStringLiteral("a.wav")}));
    ASSERT_EQ(result.status, 0) << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains(QStringLiteral("a.wav: Translated from German"))) << qPrintable(result.err);
    const QJsonObject root = QJsonDocument::fromJson(TestSupport::readFile(path(QStringLiteral("a.json")))).object();
    EXPECT_EQ(root[QStringLiteral("task")].toString(), QStringLiteral("translate"));

    const Result plain = cli(transcribe({QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("-o"),
                                         QStringLiteral("plain"), QStringLiteral("a.wav")}));
    ASSERT_EQ(plain.status, 0) << qPrintable(plain.err);
    // An ordinary transcription leaves the key out altogether instead of recording another task.
    // The separate output folder keeps this a.json apart from the translated one.
    EXPECT_FALSE(TestSupport::readFile(path(QStringLiteral("plain/a.json"))).contains("\"task\""));
    EXPECT_TRUE(plain.err.contains(QStringLiteral("a.wav: Detected: "))) << qPrintable(plain.err);
}

TEST_F(RunOptionsCliTest, aPromptPastTheModelsLimitIsRefusedBeforeAnyWork)
{
    ASSERT_TRUE(TestSupport::runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path(QStringLiteral("a.wav")),
                                                                   QStringLiteral("Good day.")}));
    // One token per letter and space in the generated model's vocabulary:
    // 299 of them are past its 224.
    const QString tooLong = QStringLiteral("x ").repeated(150).trimmed();
    TestSupport::writeFile(path(QStringLiteral("long.txt")), tooLong.toUtf8());
    QDir().mkpath(path(QStringLiteral("config/Parlune")));
    // The same 299 tokens arrive by three routes: on the command line, from a file and from the
    // settings.
    const struct {
        const char *name;
        QStringList options;
        QByteArray settings; // the vocabulary kept by the application
    } cases[] = {
        {"--prompt", {QStringLiteral("--prompt"), tooLong}, {}},
        {"--prompt-file", {QStringLiteral("--prompt-file"), QStringLiteral("long.txt")}, {}},
        {"the settings' vocabulary", {}, "[General]\nvocabulary=" + tooLong.toUtf8() + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten for every case, empty for the first two, so that only the route under test
        // supplies the long prompt.
        TestSupport::writeFile(path(QStringLiteral("config/Parlune/Parlune.ini")), c.settings);
        const Result result = cli(transcribe(c.options + QStringList{QStringLiteral("a.wav")}));
        EXPECT_EQ(result.status, 2) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains(QStringLiteral("the prompt is 299 tokens long; the model takes at most 224")))
            << qPrintable(result.err);
        // Besides showing that nothing was written, this makes the check after the loop
        // meaningful: a.txt can then only come from the last run.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a.txt"))));
    }
    // A prompt of the run's own stands in for the settings' one.
    const Result overridden =
        cli(transcribe({QStringLiteral("--prompt"), QStringLiteral(""), QStringLiteral("a.wav")}));
    // The settings file still holds the long vocabulary of the last case. Success therefore means
    // that an empty --prompt counts as given and does not fall back to the settings.
    EXPECT_EQ(overridden.status, 0) << qPrintable(overridden.err);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("a.txt"))));
}

TEST_F(RunOptionsCliTest, speakersByChannelLabelAStereoFileAndRefuseAMonoOne)
{
    // In sox, remix 0 1 makes the first output channel silent and fills the second from input
    // channel 1, so the two-second tone is on the right only.
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("sox -n -r 16000 -c 2 %1 synth 2 sine 300 sine 300 remix 0 1")
                                       .arg(path(QStringLiteral("right.wav")))));
    ASSERT_TRUE(MediaFixtures::run(
        QStringLiteral("sox -n -r 16000 -c 1 %1 synth 2 sine 300").arg(path(QStringLiteral("mono.wav")))));
    const Result result =
        cli(transcribe({QStringLiteral("--speakers"), QStringLiteral("channels"), QStringLiteral("-f"),
                        QStringLiteral("json,srt"), QStringLiteral("right.wav"), QStringLiteral("mono.wav")}));
    // One bad file does not stop the run: right.wav is still transcribed, and the status is 1
    // rather than the 2 used for wrong options.
    EXPECT_EQ(result.status, 1) << "the mono file fails";
    EXPECT_TRUE(result.err.contains(
        QStringLiteral("mono.wav: Speakers by channel need a recording with two or more channels; this one has one.")))
        << qPrintable(result.err);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("mono.json"))));
    const auto transcription = TranscriptionJson::decode(TestSupport::readFile(path(QStringLiteral("right.json"))));
    ASSERT_TRUE(transcription);
    ASSERT_FALSE(transcription->segments.isEmpty());
    // Times are in hundredths of a second, so the tone ends at 200. A segment from 150 to 400
    // overlaps it and needs a speaker; one from -50 to 0, or one of no length, does not.
    for (const Segment &segment : transcription->segments) {
        // The generated model's times may fall anywhere; over the sound the right channel speaks.
        const bool overSound =
            segment.endTime > std::max<std::int64_t>(segment.startTime, 0) && segment.startTime < 200;
        EXPECT_EQ(segment.speaker, overSound ? std::optional(QStringLiteral("Speaker 2")) : std::nullopt);
    }
    // The first segment may lie outside the tone and have no speaker, so the subtitle file is
    // checked only when there is a name to find.
    if (transcription->segments.first().speaker) {
        EXPECT_TRUE(TestSupport::readFile(path(QStringLiteral("right.srt"))).contains("Speaker 2: "));
    }
}

TEST_F(RunOptionsCliTest, wrongRunOptionsAreUsageErrors)
{
    // Neither a.wav nor p.txt exists in this test's directory, yet the messages must be about the
    // options, so these are checked before either file is opened. For missing.txt only the start
    // of the message is compared, not the reason after it.
    const struct {
        QStringList options;
        const char *message;
    } cases[] = {
        {{QStringLiteral("--speakers"), QStringLiteral("voices")}, "--speakers takes channels, not \"voices\""},
        {{QStringLiteral("--prompt"), QStringLiteral("a"), QStringLiteral("--prompt-file"), QStringLiteral("p.txt")},
         "--prompt and --prompt-file exclude each other"},
        {{QStringLiteral("--prompt-file"), QStringLiteral("missing.txt")}, "missing.txt: "},
    };
    for (const auto &c : cases) {
        const Result result = cli(transcribe(c.options + QStringList{QStringLiteral("a.wav")}));
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.message))) << qPrintable(result.err);
    }
}
