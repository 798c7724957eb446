#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/LocalTranscriptionSession.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "media/AudioConversion.h"
#include "media/MediaFixtures.h"
#include "media/TaskRecord.h"
#include "media/WavFile.h"
#include "model/TaskStore.h"
#include "model/TranscriptionJson.h"
#include "support/TestSupport.h"

using State = TranscriptionTask::State;
using Kind = AudioConversionError::Kind;
using TestSupport::waitFor;

namespace {

// What a bad input may end in. Some damage (random bytes, a truncated file)
// decodes to something or nothing depending on where it falls; either is a
// clear outcome, as long as an error is one of the program's own messages.
enum class Outcome {
    done,
    error,
    doneOrError
};

struct BadInput {
    QByteArray fileName; // raw bytes: some names are not UTF-8
    Outcome outcome;
    std::optional<Kind> error; // the error expected, when it is certain
};

QString describe(Kind kind)
{
    // The detail follows the message's colon, when it has one.
    const QString text = AudioConversionError(kind, QStringLiteral("\x01")).localizedDescription();
    return text.left(text.indexOf(QChar(1)));
}

bool isProgramError(const QString &message)
{
    for (Kind kind : {Kind::unreadableFile, Kind::unknownFormat, Kind::noAudioTrack, Kind::undecodableAudio}) {
        if (message.startsWith(describe(kind)))
            return true;
    }
    return false;
}

bool run(const QString &commandLine)
{
    return MediaFixtures::run(commandLine);
}

QByteArray randomBytes(quint32 seed, qsizetype size)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Replaces `count` bytes at the position of a four-character box or tag plus
// `offset`; false when the tag is absent.
bool patchAfter(QByteArray &bytes, const char *tag, qsizetype offset, quint32 value)
{
    const qsizetype at = bytes.indexOf(tag);
    if (at < 0 || at + offset + 4 > bytes.size())
        return false;
    qToBigEndian(value, bytes.data() + at + offset);
    return true;
}

const QByteArray kLatin1Name = "caf\xe9-\xff.wav";

// A minute of tone that takes as long to decode as five of 8 kHz mono at 8 kbit/s.
const QString kSlowToDecode = QStringLiteral(
    "ffmpeg -nostdin -v error -y -f lavfi -i sine=f=300:r=48000:d=60 -ac 2 -c:a libmp3lame -b:a 320k %1");

// Every bad input, made in `dir`. Needs ffmpeg and espeak-ng.
class Corpus {
public:
    explicit Corpus(const QString &dir) : m_dir(dir) {}

    QByteArray path(const QByteArray &fileName) const { return QFile::encodeName(m_dir) + '/' + fileName; }
    QString pathText(const QByteArray &fileName) const { return QFile::decodeName(path(fileName)); }

    void write(const QByteArray &fileName, const QByteArray &bytes)
    {
        // Through the system, not QFile: some names cannot be spelled as a QString.
        const int fd = ::open(path(fileName).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << fileName.constData();
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }

    QByteArray read(const QString &name) const { return TestSupport::readFile(QDir(m_dir).filePath(name)); }

    std::vector<BadInput> make()
    {
        const QString speech = QDir(m_dir).filePath(QStringLiteral("speech.wav"));
        const QString mp3 = QDir(m_dir).filePath(QStringLiteral("speech.mp3"));
        const QString m4a = QDir(m_dir).filePath(QStringLiteral("speech.m4a"));
        if (!TestSupport::runTool(QStringLiteral("espeak-ng"),
                                  {QStringLiteral("-w"), speech, QStringLiteral("Bad input makes no crash.")})
            || !MediaFixtures::runTogether(
                {QStringLiteral("ffmpeg -nostdin -v error -y -i %1 -c:a libmp3lame -b:a 64k %2").arg(speech, mp3),
                 QStringLiteral("ffmpeg -nostdin -v error -y -i %1 -c:a aac -movflags +faststart %2").arg(speech, m4a),
                 QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=5 -t 2 -an "
                                "-c:v mpeg4 %1")
                     .arg(QDir(m_dir).filePath(QStringLiteral("silent-video.mp4")))})) {
            ADD_FAILURE() << "fixtures could not be made";
            return {};
        }
        const QByteArray wavBytes = read(QStringLiteral("speech.wav"));
        const QByteArray mp3Bytes = read(QStringLiteral("speech.mp3"));
        const QByteArray m4aBytes = read(QStringLiteral("speech.m4a"));

        std::vector<BadInput> inputs;
        auto add = [&](const QByteArray &name, const QByteArray &bytes, Outcome outcome,
                       std::optional<Kind> error = {}) {
            write(name, bytes);
            inputs.push_back({name, outcome, error});
        };

        add("empty.wav", {}, Outcome::error, Kind::unknownFormat);
        // Base names differ: the tool refuses inputs whose outputs would share one.
        add("empty-mp3.mp3", {}, Outcome::error, Kind::unknownFormat);
        add("truncated-header.wav", wavBytes.left(30), Outcome::error);
        add("truncated.mp3", mp3Bytes.left(mp3Bytes.size() / 2), Outcome::done);
        add("truncated-m4a.m4a", m4aBytes.left(m4aBytes.size() / 2), Outcome::doneOrError);
        quint32 seed = 1;
        for (const char *name : {"noise-wav.wav", "noise-mp3.mp3", "noise-m4a.m4a", "noise-aac.aac", "noise-caf.caf",
                                 "noise-ogg.ogg", "noise-mp4.mp4", "noise-mov.mov"})
            add(name, randomBytes(seed++, 64 * 1024), Outcome::doneOrError);
        add("mp3-named.wav", mp3Bytes, Outcome::done);
        add("wav-named.mp4", wavBytes, Outcome::done);
        add("m4a-named.ogg", m4aBytes, Outcome::done);
        inputs.push_back({"silent-video.mp4", Outcome::error, Kind::noAudioTrack});
        // One sample of sound: nothing to say, but no error.
        add("one-sample.wav", WavWriter::header(16000, 1, 2) + QByteArray("\x10\x00", 2), Outcome::done);

        // Headers that lie.
        QByteArray zeroChannels = wavBytes;
        qToLittleEndian<quint16>(0, zeroChannels.data() + 22);
        add("zero-channels.wav", zeroChannels, Outcome::doneOrError);
        QByteArray zeroRate = wavBytes;
        qToLittleEndian<quint32>(0, zeroRate.data() + 24);
        qToLittleEndian<quint32>(0, zeroRate.data() + 28);
        add("zero-rate.wav", zeroRate, Outcome::doneOrError);
        // A rate of gigahertz would make the resampler's filter gigabytes large.
        QByteArray hugeRate = wavBytes;
        qToLittleEndian<quint32>(1'768'833'024u, hugeRate.data() + 24);
        qToLittleEndian<quint32>(0xFFFFFFFEu, hugeRate.data() + 28);
        add("huge-rate.wav", hugeRate, Outcome::error, Kind::undecodableAudio);
        QByteArray hugeData = wavBytes;
        qToLittleEndian<quint32>(0xFFFFFFF0u, hugeData.data() + 4);
        qToLittleEndian<quint32>(0xFFFFFFF0u, hugeData.data() + 40);
        add("huge-data.wav", hugeData, Outcome::done);
        QByteArray hugeTag = QByteArray("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10) + mp3Bytes;
        add("huge-tag.mp3", hugeTag, Outcome::doneOrError);
        QByteArray xing = mp3Bytes;
        // The Info/Xing header's frame and byte counts.
        const bool xingPatched =
            (patchAfter(xing, "Info", 8, 0xFFFFFFFFu) && patchAfter(xing, "Info", 12, 0xFFFFFFFFu))
            || (patchAfter(xing, "Xing", 8, 0xFFFFFFFFu) && patchAfter(xing, "Xing", 12, 0xFFFFFFFFu));
        EXPECT_TRUE(xingPatched);
        add("garbage-counts.mp3", xing, Outcome::doneOrError);
        QByteArray sampleTable = m4aBytes;
        EXPECT_TRUE(patchAfter(sampleTable, "stsz", 12, 0xFFFFFFFFu)); // sample count
        EXPECT_TRUE(patchAfter(sampleTable, "stco", 8, 0x7FFFFFFFu)); // chunk count
        EXPECT_TRUE(patchAfter(sampleTable, "mdhd", 20, 0xFFFFFFFFu)); // duration
        add("garbage-tables.m4a", sampleTable, Outcome::doneOrError);
        QByteArray hugeBox = m4aBytes;
        EXPECT_TRUE(patchAfter(hugeBox, "moov", -4, 0xFFFFFFF0u));
        add("huge-box.mp4", hugeBox, Outcome::doneOrError);

        // Names that break naive quoting or option parsing, or are not UTF-8.
        add("it's \"quoted\".wav", wavBytes, Outcome::done);
        add("new\nline.wav", wavBytes, Outcome::done);
        add("-leading-dash.wav", wavBytes, Outcome::done);
        add("  spaced  .wav", wavBytes, Outcome::done);
        // Latin-1 bytes, which Qt reads with replacement characters: the file
        // is still reached by its bytes.
        add(kLatin1Name, wavBytes, Outcome::done);

        // Files that cannot be read as files.
        EXPECT_TRUE(QDir(m_dir).mkdir(QStringLiteral("folder.wav")));
        inputs.push_back({"folder.wav", Outcome::error, Kind::unreadableFile});
        EXPECT_EQ(::mkfifo(path("pipe.mp3").constData(), 0644), 0);
        inputs.push_back({"pipe.mp3", Outcome::error, Kind::unreadableFile});
        inputs.push_back({"missing.wav", Outcome::error, Kind::unreadableFile});

        QFile::remove(speech);
        QFile::remove(mp3);
        QFile::remove(m4a);
        return inputs;
    }

private:
    QString m_dir;
};

// QTemporaryDir cannot remove names that Qt cannot spell; they go by their bytes.
void removeUnnamable(const QString &dir)
{
    Corpus corpus(dir);
    ::unlink(corpus.path(kLatin1Name).constData());
}

std::shared_ptr<TranscriptionController> makeController(std::optional<QString> vadModel = std::nullopt)
{
    return std::make_shared<TranscriptionController>(ModelResources{TestSupport::generatedModel(), vadModel});
}

bool isFinal(const TranscriptionTask &task)
{
    return !task.isActive();
}

// The real queue with the real session.
class BadInputQueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        corpusDir = dir.filePath(QStringLiteral("corpus"));
        ASSERT_TRUE(QDir().mkpath(corpusDir));
        temp = std::make_unique<MediaFixtures::PrivateTemp>();
    }

    void TearDown() override
    {
        removeUnnamable(corpusDir);
        if (model) {
            waitFor([this] { return !model->isRunning(); }, std::chrono::seconds(60));
        }
        model.reset();
        EXPECT_TRUE(temp->entries().isEmpty()) << qPrintable(temp->entries().join(u' '));
        temp.reset();
    }

    void startQueue(std::optional<QString> vadModel = std::nullopt, ChunkingPolicy chunking = {})
    {
        model = std::make_unique<TranscriptionQueue>(
            &store, [vadModel] { return makeController(vadModel); },
            [chunking](const std::shared_ptr<TranscriptionController> &controller) {
                return std::make_unique<LocalTranscriptionSession>(controller->whisperContext(), chunking);
            });
        ASSERT_FALSE(model->hasEngineError()) << qPrintable(model->engineErrorText());
    }

    // Measures the file as a pick does; queues it even when the measuring
    // refused it, so that the session meets the file too (it may have changed
    // since it was picked).
    TranscriptionTask queue(const QString &path)
    {
        TranscriptionTask task = makeTaskRecord(QUrl::fromLocalFile(path));
        task.fileType = TranscriptionTask::FileType::forFileName(path);
        store.append(task);
        model->append(task, SourceAudio::autoDetect());
        return task;
    }

    bool allFinal(std::chrono::seconds timeout)
    {
        return waitFor(
            [this] { return !model->isRunning() && std::all_of(store.tasks().begin(), store.tasks().end(), isFinal); },
            timeout);
    }

    QTemporaryDir dir;
    QString corpusDir;
    std::unique_ptr<MediaFixtures::PrivateTemp> temp;
    TaskStore store;
    std::unique_ptr<TranscriptionQueue> model;
};

void expectOutcome(const BadInput &input, const TranscriptionTask &task, const TaskStore &store)
{
    SCOPED_TRACE(input.fileName.toPercentEncoding(" '\"-").constData());
    const State &state = task.state;
    ASSERT_TRUE(state.is(State::Kind::done) || state.is(State::Kind::error)) << int(state.kind());
    if (state.is(State::Kind::error)) {
        EXPECT_NE(input.outcome, Outcome::done) << qPrintable(state.message());
        EXPECT_TRUE(isProgramError(state.message())) << qPrintable(state.message());
        if (input.error) {
            EXPECT_TRUE(state.message().startsWith(describe(*input.error))) << qPrintable(state.message());
        }
    } else {
        EXPECT_NE(input.outcome, Outcome::error);
        ASSERT_TRUE(store.transcription(task.id));
        EXPECT_EQ(store.transcription(task.id)->fileName, task.fileName());
    }
}

} // namespace

TEST_F(BadInputQueueTest, everyBadInputEndsInAClearErrorOrAResult)
{
    Corpus corpus(corpusDir);
    const std::vector<BadInput> inputs = corpus.make();
    ASSERT_FALSE(inputs.empty());
    startQueue();
    std::vector<QUuid> ids;
    for (const BadInput &input : inputs)
        ids.push_back(queue(QFile::decodeName(corpus.path(input.fileName))).id);
    model->startMonitoring();
    ASSERT_TRUE(allFinal(std::chrono::seconds(240)));
    for (size_t i = 0; i < inputs.size(); ++i)
        expectOutcome(inputs[i], *store.task(ids[i]), store);
}

TEST_F(BadInputQueueTest, aFileDeletedWhileQueuedFailsAndTheQueueGoesOn)
{
    const QString running = QDir(corpusDir).filePath(QStringLiteral("running.wav"));
    const QString doomed = QDir(corpusDir).filePath(QStringLiteral("doomed.wav"));
    const QString after = QDir(corpusDir).filePath(QStringLiteral("after.wav"));
    // Transcribed for long enough that the next file is still queued when it goes.
    ASSERT_TRUE(run(QStringLiteral("sox -n -r 16000 -c 1 %1 synth 60 sine 300").arg(running)));
    ASSERT_TRUE(run(QStringLiteral("sox -n -r 16000 -c 1 %1 synth 2 sine 500").arg(doomed)));
    ASSERT_TRUE(QFile::copy(doomed, after));
    startQueue();
    const TranscriptionTask first = queue(running);
    const TranscriptionTask second = queue(doomed);
    const TranscriptionTask third = queue(after);
    model->startMonitoring();
    ASSERT_TRUE(waitFor([&] { return store.task(first.id)->state.is(State::Kind::progress); }));
    ASSERT_TRUE(QFile::remove(doomed));
    ASSERT_TRUE(allFinal(std::chrono::seconds(180)));
    EXPECT_TRUE(store.task(first.id)->state.is(State::Kind::done));
    const State failed = store.task(second.id)->state;
    ASSERT_TRUE(failed.is(State::Kind::error));
    EXPECT_TRUE(failed.message().startsWith(describe(Kind::unreadableFile))) << qPrintable(failed.message());
    EXPECT_TRUE(store.task(third.id)->state.is(State::Kind::done));
}

TEST_F(BadInputQueueTest, aFileDeletedWhileConvertedStillGivesItsTranscription)
{
    // Slow enough to decode that the conversion is still reading when the
    // file goes (stereo at MP3's highest rate decodes as slowly per second as
    // five of 8 kHz mono, with a fifth to transcribe); the open file keeps its
    // data until the conversion closes it.
    const QString source = QDir(corpusDir).filePath(QStringLiteral("vanishing.mp3"));
    ASSERT_TRUE(run(kSlowToDecode.arg(source)));
    startQueue();
    const TranscriptionTask task = queue(source);
    model->startMonitoring();
    // The converted file appears in the temporary folder when conversion starts.
    ASSERT_TRUE(waitFor([&] { return !temp->entries().isEmpty(); }, std::chrono::seconds(30)));
    const bool convertingWhenRemoved = !store.task(task.id)->state.is(State::Kind::progress);
    ASSERT_TRUE(QFile::remove(source));
    ASSERT_TRUE(allFinal(std::chrono::seconds(240)));
    const State state = store.task(task.id)->state;
    EXPECT_TRUE(convertingWhenRemoved) << "the file went only after its conversion";
    ASSERT_TRUE(state.is(State::Kind::done)) << qPrintable(state.message());
    EXPECT_GT(store.transcription(task.id)->segments.size(), 0);
}

// Long silence through voice-activity detection, cut into windows with the
// last one short: the windowing of hours, scaled down to windows of 30 s.
TEST_F(BadInputQueueTest, longSilenceEndsDoneWithoutSpeech)
{
    PARLUNE_REQUIRE_TESTDATA(vadModel, QStringLiteral("ggml-silero-v5.1.2.bin"));
    constexpr int seconds = 140;
    const QString silence = QDir(corpusDir).filePath(QStringLiteral("silence.wav"));
    ASSERT_TRUE(run(QStringLiteral("sox -n -r 8000 -c 1 -b 16 %1 trim 0 %2").arg(silence).arg(seconds)));
    startQueue(vadModel, ChunkingPolicy{60 * 16000, 30 * 16000, 5 * 16000});
    const TranscriptionTask task = queue(silence);
    EXPECT_NEAR(store.task(task.id)->duration, seconds, 1);
    model->startMonitoring();
    ASSERT_TRUE(allFinal(std::chrono::seconds(300)));
    const State state = store.task(task.id)->state;
    ASSERT_TRUE(state.is(State::Kind::done)) << qPrintable(state.message());
    EXPECT_TRUE(store.transcription(task.id)->segments.isEmpty());
}

namespace {

struct CliResult {
    int status = -1;
    QByteArray err;
};

// The command-line tool on the same inputs, in a process of its own.
class BadInputCliTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(temp.isValid());
        corpusDir = dir.filePath(QStringLiteral("corpus"));
        ASSERT_TRUE(QDir().mkpath(corpusDir));
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.path());
        environment.insert(QStringLiteral("PARLUNE_MODELS_DIR"), dir.filePath(QStringLiteral("no-models")));
    }

    void TearDown() override
    {
        removeUnnamable(corpusDir);
        const QStringList left = MediaFixtures::entries(temp.path());
        EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(u' '));
    }

    // The file names go through the shell as bytes: QProcess would have to
    // spell them as QStrings, which cannot hold every name.
    void start(QProcess &process, const QList<QByteArray> &fileNames, const QProcessEnvironment &env)
    {
        QByteArray script = "exec \"$0\" transcribe -f json -o out -l en --model \"$1\" --no-vad --";
        for (const QByteArray &name : fileNames) {
            script += " \"$(printf '";
            for (char c : name)
                script += "\\" + QByteArray::number(quint8(c), 8).rightJustified(3, '0');
            script += "')\"";
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(corpusDir);
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                                  QStringLiteral(PARLUNE_CLI), TestSupport::generatedModel()});
        ASSERT_TRUE(process.waitForStarted());
    }

    CliResult finish(QProcess &process, int timeoutMs)
    {
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "parlune-cli did not end in time";
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardError()};
    }

    // Outputs are named after the file, with replacement characters for bytes that are not UTF-8.
    bool wrote(const QByteArray &fileName) const
    {
        QByteArray base = fileName.left(fileName.lastIndexOf('.'));
        return QFileInfo::exists(QFile::decodeName(QFile::encodeName(corpusDir) + "/out/" + base + ".json"));
    }

    QTemporaryDir dir;
    QTemporaryDir temp;
    QString corpusDir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// A name as the tool's messages show it.
QString shownInMessages(const QString &name)
{
    QString shown;
    for (const QChar c : name) {
        if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\t')
            shown += QStringLiteral("\\t");
        else if (c == u'\r')
            shown += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace

TEST_F(BadInputCliTest, everyBadInputEndsInAClearErrorOrAResult)
{
    Corpus corpus(corpusDir);
    const std::vector<BadInput> inputs = corpus.make();
    ASSERT_FALSE(inputs.empty());
    QList<QByteArray> names;
    for (const BadInput &input : inputs)
        names.append(input.fileName);
    QProcess process;
    start(process, names, environment);
    const CliResult result = finish(process, 300000);
    EXPECT_EQ(result.status, 1) << result.err.constData();

    for (const BadInput &input : inputs) {
        SCOPED_TRACE(input.fileName.toPercentEncoding(" '\"-").constData());
        // The tool names a file as it was given, with replacement characters for bytes that are not UTF-8
        // and control characters written out ("\n", "\x1b").
        const QByteArray prefix =
            "parlune-cli: " + shownInMessages(QString::fromLocal8Bit(input.fileName)).toUtf8() + ": ";
        // Its lines: an error, or the language of its transcription and
        // perhaps a note that only part of it could be read.
        QString message;
        bool partial = false;
        const bool languageSaid = result.err.contains(prefix + "Language: English\n");
        for (const QByteArray &line : result.err.split('\n')) {
            if (!line.startsWith(prefix))
                continue;
            const QString text = QString::fromUtf8(line.mid(prefix.size()));
            if (text.startsWith(QLatin1String("only ")) && text.endsWith(QLatin1String(" could be read")))
                partial = true;
            else if (text != QLatin1String("Language: English"))
                message = text;
        }
        const bool written = wrote(input.fileName);
        EXPECT_NE(written, !message.isEmpty()) << "exactly one of a transcription or an error";
        EXPECT_EQ(languageSaid, written);
        EXPECT_TRUE(written || !partial) << "a part read is written";
        if (!message.isEmpty()) {
            EXPECT_NE(input.outcome, Outcome::done) << qPrintable(message);
            // A missing file is no such file.
            const bool mayBeMissing = input.error == Kind::unreadableFile;
            EXPECT_TRUE(isProgramError(message) || (mayBeMissing && message == QLatin1String("no such file")))
                << qPrintable(message);
            if (input.error == Kind::noAudioTrack || input.error == Kind::unknownFormat) {
                EXPECT_TRUE(message.startsWith(describe(*input.error))) << qPrintable(message);
            }
        } else {
            EXPECT_NE(input.outcome, Outcome::error);
        }
    }
    EXPECT_FALSE(result.err.contains("ERROR: AddressSanitizer"));
}

TEST_F(BadInputCliTest, filesDeletedWhileQueuedOrConvertedAreReportedOrTranscribed)
{
    const QString running = QDir(corpusDir).filePath(QStringLiteral("running.mp3"));
    const QString doomed = QDir(corpusDir).filePath(QStringLiteral("doomed.wav"));
    ASSERT_TRUE(run(kSlowToDecode.arg(running)));
    ASSERT_TRUE(run(QStringLiteral("sox -n -r 16000 -c 1 %1 synth 2 sine 500").arg(doomed)));
    QProcess process;
    start(process, {"running.mp3", "doomed.wav"}, environment);
    // The first file goes while it is converted, the second while it waits. The private folder exists from the
    // start; the converted copy inside it shows that the conversion has opened the file.
    const auto converting = [&] {
        QDirIterator it(temp.path(), {QStringLiteral("*.wav")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext();
    };
    ASSERT_TRUE(waitFor(converting, std::chrono::seconds(60)));
    ASSERT_TRUE(QFile::remove(running));
    ASSERT_TRUE(QFile::remove(doomed));
    const CliResult result = finish(process, 300000);
    EXPECT_EQ(result.status, 1) << result.err.constData();
    EXPECT_TRUE(wrote("running.mp3")) << result.err.constData();
    EXPECT_TRUE(result.err.contains("parlune-cli: doomed.wav: " + describe(Kind::unreadableFile).toUtf8()))
        << result.err.constData();
}

TEST_F(BadInputCliTest, exportOfHostileTranscriptionsEndsInFilesOrAMessage)
{
    const QByteArray segment = R"({"index":0,"startTime":%S,"endTime":%E,"text":" Hi","speaker":null,"tokens":[
        {"id":1,"index":0,"text":" Hi","speaker":null,"data":{"id":1,"tid":1,"probability":%P,"logProbability":-0.1,
         "timestampProbability":0.5,"sumTimestampProbabilities":0.5,"startTime":-1,"endTime":-1,"voiceLength":0}}]})";
    const auto document = [&](const char *start, const char *end, const char *probability) {
        QByteArray s = segment;
        s.replace("%S", start).replace("%E", end).replace("%P", probability);
        return R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","fileName":"x.m4a",)"
               R"("sourceAudio":{"id":-1,"code":"auto","name":"Auto Detect"},"segments":[)"
               + s + "]}";
    };
    const struct {
        QByteArray json;
        bool written;
    } cases[] = {
        {document("-250", "-100", "0.9"), true}, // before the start
        {document("9007199254740992", "0", "0.9"), true}, // the largest exact time, ending first
        {document("9007199254740994", "0", "0.9"), false}, // past exact integers
        {document("0", "100", "1e300"), false}, // past a float
        {document("0", "100", "-1e-300"), true}, // below a float's precision
        {document("1.5", "100", "0.9"), false},
        {document("0", "100", "NaN"), false},
        {QByteArray(100000, '['), false},
        {"\xef\xbb\xbf{}", false},
        {"", false},
        {"\xef\xbb\xbf" + document("0", "100", "0.9"), true}, // a byte-order mark, as Qt's parser takes it
        {document("0", "100", "0.9").chopped(3), false}, // cut short
        {document("0", "100", "0.9") + QByteArray("\0{}", 3), false}, // more after the end
        {document("0", "100", "1e400"), false}, // past a double
        {document("0", "100", "-1e-400"), false}, // below a double
        {document(QByteArray(400, '9').constData(), "100", "0.9"), false},
        {document("0", "100", "0.9")
             .replace(R"("voiceLength":0)", R"("voiceLength":0,"x":)" + QByteArray(1025, '[') + QByteArray(1025, ']')),
         false}, // nested deeper than any reader goes
        {document("0", "100", "0.9")
             .replace(R"("voiceLength":0)", R"("voiceLength":0,"x":)" + QByteArray(1000, '[') + QByteArray(1000, ']')),
         true},
    };
    // With the json every token is read; without it they are only checked.
    const QString formats = QStringLiteral("txt,paragraph,srt,vtt,sbv,csv,html,pdf,json");
    const QString withoutTokens = QStringLiteral("txt,srt,csv");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json.left(120).constData());
        {
            QDir(corpusDir).removeRecursively();
            QDir().mkpath(corpusDir);
            TestSupport::writeFile(QDir(corpusDir).filePath(QStringLiteral("t.json")), c.json);
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setWorkingDirectory(corpusDir);
            process.start(QStringLiteral(PARLUNE_CLI),
                          {QStringLiteral("export"), QStringLiteral("-f"), withoutTokens, QStringLiteral("-o"),
                           QStringLiteral("out"), QStringLiteral("t.json")});
            const CliResult result = finish(process, 60000);
            EXPECT_EQ(result.status, c.written ? 0 : 1) << "without tokens: " << result.err.constData();
            EXPECT_EQ(QFileInfo::exists(QDir(corpusDir).filePath(QStringLiteral("out/x.txt"))), c.written);
        }
        QDir(corpusDir).removeRecursively();
        QDir().mkpath(corpusDir);
        TestSupport::writeFile(QDir(corpusDir).filePath(QStringLiteral("t.json")), c.json);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(corpusDir);
        process.start(QStringLiteral(PARLUNE_CLI),
                      {QStringLiteral("export"), QStringLiteral("-f"), formats, QStringLiteral("-o"),
                       QStringLiteral("out"), QStringLiteral("t.json")});
        const CliResult result = finish(process, 60000);
        if (c.written) {
            EXPECT_EQ(result.status, 0) << result.err.constData();
            // What was written reads back.
            const QByteArray again = TestSupport::readFile(QDir(corpusDir).filePath(QStringLiteral("out/x.json")));
            EXPECT_TRUE(TranscriptionJson::decode(again).has_value());
        } else {
            EXPECT_EQ(result.status, 1) << result.err.constData();
            EXPECT_TRUE(result.err.startsWith("parlune-cli: t.json: ")) << result.err.constData();
        }
    }
}
