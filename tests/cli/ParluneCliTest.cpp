#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/ExportController.h"
#include "library/LibraryDatabase.h"
#include "media/MediaFixtures.h"
#include "model/TranscriptionEdits.h"
#include "model/TranscriptionJson.h"
#include "support/TestSupport.h"

namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
    QByteArray outBytes;
};

class ParluneCliTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.path());
        environment.insert(QStringLiteral("PARLUNE_MODELS_DIR"), dir.filePath(QStringLiteral("no-models")));
    }

    Result run(const QStringList &arguments, const std::optional<QByteArray> &input = std::nullopt)
    {
        return run(arguments, input, {});
    }
    // `prepare` runs in the child before the program starts (limits, identity).
    Result run(const QStringList &arguments, const std::function<void()> &prepare)
    {
        return run(arguments, std::nullopt, prepare);
    }
    Result run(const QStringList &arguments, const std::optional<QByteArray> &input,
               const std::function<void()> &prepare)
    {
        QProcess process;
        if (prepare)
            process.setChildProcessModifier(prepare);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(PARLUNE_CLI), arguments);
        if (input) {
            process.write(*input);
            process.closeWriteChannel();
        }
        process.waitForFinished(300000);
        const QByteArray out = process.readAllStandardOutput();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(out),
                QString::fromUtf8(process.readAllStandardError()), out};
    }

    QStringList modelOptions() const
    {
        return {QStringLiteral("--model"), TestSupport::generatedModel(), QStringLiteral("--no-vad")};
    }
    // A model that keeps decoding each window for many seconds: a run on it is
    // at work from its first progress report until it is stopped.
    QStringList endlessModelOptions() const
    {
        return {QStringLiteral("--model"), TestSupport::generatedModel(QStringLiteral("ggml-small-endless.bin")),
                QStringLiteral("--no-vad")};
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    bool makeSpeech(const QString &name, const QString &text)
    {
        return TestSupport::runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path(name), text});
    }
    bool makeTone(const QString &name, const QString &seconds = QStringLiteral("1"))
    {
        return MediaFixtures::run(QStringLiteral("sox -n -r 16000 -c 1 %1 synth %2 sine 300").arg(path(name), seconds));
    }
    // Shorter than the engine's 10 ms tick: written at once as a recording
    // without speech, the engine never started.
    bool makeBlip(const QString &name) { return makeTone(name, QStringLiteral("0.005")); }

    QStringList tempLeftovers() const { return MediaFixtures::entries(temp.path()); }

    QTemporaryDir dir;
    QTemporaryDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

const QStringList allFormats{QStringLiteral("txt"),  QStringLiteral("paragraph"), QStringLiteral("srt"),
                             QStringLiteral("vtt"),  QStringLiteral("sbv"),       QStringLiteral("csv"),
                             QStringLiteral("html"), QStringLiteral("pdf"),       QStringLiteral("json")};

QString outputName(const QString &base, const QString &format)
{
    return format == QLatin1String("paragraph") ? base + QStringLiteral(".paragraph.txt") : base + u'.' + format;
}

} // namespace

TEST_F(ParluneCliTest, transcribesEveryFileInEveryFormatAndReportsTheBrokenOne)
{
    ASSERT_TRUE(makeSpeech(QStringLiteral("first.wav"), QStringLiteral("The first file.")));
    ASSERT_TRUE(TestSupport::runTool(QStringLiteral("ffmpeg"),
                                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                      path(QStringLiteral("first.wav")), path(QStringLiteral("second one.mp3"))}));
    TestSupport::writeFile(path(QStringLiteral("broken.mp3")), "not sound at all");
    ASSERT_TRUE(makeSpeech(QStringLiteral("third.wav"), QStringLiteral("The third file.")));

    const Result result = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-f"), allFormats.join(u','),
                                          QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("first.wav"),
                                          QStringLiteral("second one.mp3"), QStringLiteral("broken.mp3"),
                                          QStringLiteral("third.wav"), QStringLiteral("-l"), QStringLiteral("en")}
                              + modelOptions());
    EXPECT_EQ(result.status, 1) << qPrintable(result.err);
    EXPECT_TRUE(
        result.err.contains(QStringLiteral("parlune-cli: broken.mp3: The file is damaged or not in a supported")))
        << qPrintable(result.err);

    QList<QDateTime> written;
    for (const QString &base : {QStringLiteral("first"), QStringLiteral("second one"), QStringLiteral("third")}) {
        for (const QString &format : allFormats) {
            const QFileInfo output(path(QStringLiteral("out/") + outputName(base, format)));
            EXPECT_TRUE(output.isFile()) << qPrintable(output.filePath());
        }
        written.append(QFileInfo(path(QStringLiteral("out/") + base + QStringLiteral(".json"))).lastModified());
        const auto saved = TranscriptionJson::decode(
            TestSupport::readFile(path(QStringLiteral("out/") + base + QStringLiteral(".json"))));
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->sourceAudio.code, QStringLiteral("en"));
        EXPECT_FALSE(saved->segments.isEmpty());
        EXPECT_FALSE(TestSupport::readFile(path(QStringLiteral("out/") + base + QStringLiteral(".txt")))
                         .startsWith("\xEF\xBB\xBF"));
        // Text files end with a line break.
        for (const QString &format : allFormats) {
            if (format == QLatin1String("pdf"))
                continue;
            EXPECT_TRUE(TestSupport::readFile(path(QStringLiteral("out/") + outputName(base, format))).endsWith('\n'))
                << qPrintable(format);
        }
    }
    EXPECT_LE(written[0], written[1]) << "queue order";
    EXPECT_LE(written[1], written[2]) << "queue order";
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out/broken.txt"))));
    EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));

    // Written again from the saved transcription, without the engine: the same bytes.
    const Result again = run({QStringLiteral("export"), QStringLiteral("-f"), allFormats.join(u','),
                              QStringLiteral("-o"), QStringLiteral("again"), QStringLiteral("out/second one.json")});
    EXPECT_EQ(again.status, 0) << qPrintable(again.err);
    for (const QString &format : allFormats) {
        const QString name = outputName(QStringLiteral("second one"), format);
        EXPECT_EQ(TestSupport::readFile(path(QStringLiteral("again/") + name)),
                  TestSupport::readFile(path(QStringLiteral("out/") + name)))
            << qPrintable(name);
    }
}

TEST_F(ParluneCliTest, theDefaultFormatIsRunningTextInTheCurrentFolder)
{
    ASSERT_TRUE(makeSpeech(QStringLiteral("note.wav"), QStringLiteral("Hello.")));
    const Result result = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("note.wav")} + modelOptions());
    EXPECT_EQ(result.status, 0) << qPrintable(result.err);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("note.txt"))).isFile());
    EXPECT_FALSE(result.err.contains(QStringLiteral("\r"))) << "no live line on a pipe";
}

// The whole table of usage errors is read in process (CliProgramTest); here
// the program itself ends with their status and message.
TEST_F(ParluneCliTest, usageErrorsExitWithTwo)
{
    const QList<QStringList> cases{
        {},
        {QStringLiteral("transcribe"), QStringLiteral("-l"), QStringLiteral("xx"), QStringLiteral("a.wav")},
        // Qt's own options are nobody's here.
        {QStringLiteral("transcribe"), QStringLiteral("-platform"), QStringLiteral("offscreen"),
         QStringLiteral("a.wav")},
        {QStringLiteral("export"), QStringLiteral("--platform=minimal"), QStringLiteral("t.json")},
    };
    for (const QStringList &arguments : cases) {
        const Result result = run(arguments);
        EXPECT_EQ(result.status, 2) << qPrintable(arguments.join(u' '));
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("parlune-cli: "))) << qPrintable(result.err);
        EXPECT_TRUE(result.err.endsWith(QStringLiteral("Try 'parlune-cli --help' for more information.\n")))
            << qPrintable(result.err);
    }
}

TEST_F(ParluneCliTest, withoutAModelEveryFileFails)
{
    ASSERT_TRUE(makeSpeech(QStringLiteral("a.wav"), QStringLiteral("Hi.")));
    const Result result = run({QStringLiteral("transcribe"), QStringLiteral("a.wav")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("The transcription model ggml-base-q5_1.bin is not installed. "
                                                   "Download it with: parlune-cli models download base-q5_1")))
        << qPrintable(result.err);
}

TEST_F(ParluneCliTest, exportRefusesNamesThatLeaveTheOutputFolder)
{
    const struct {
        const char *fileName;
        const char *written; // nullptr: refused
    } cases[] = {
        {"../../escape.mp3", "escape.txt"},
        {"/etc/passwd", "passwd.txt"},
        {"..", nullptr},
        {"", nullptr},
        {"dir/.", nullptr},
    };
    for (const auto &c : cases) {
        QDir(path(QStringLiteral("out"))).removeRecursively();
        Transcription transcription{
            QUuid::createUuid(), QString::fromUtf8(c.fileName), {}, SourceAudio::autoDetect(), std::nullopt,
            std::nullopt};
        TestSupport::writeFile(path(QStringLiteral("t.json")), TranscriptionJson::encode(transcription));
        const Result result =
            run({QStringLiteral("export"), QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("t.json")});
        if (c.written) {
            EXPECT_EQ(result.status, 0) << c.fileName << qPrintable(result.err);
            EXPECT_EQ(QDir(path(QStringLiteral("out"))).entryList(QDir::Files),
                      QStringList{QString::fromUtf8(c.written)});
        } else {
            EXPECT_EQ(result.status, 1) << c.fileName;
            EXPECT_TRUE(result.err.startsWith(QStringLiteral("parlune-cli: t.json: "))) << qPrintable(result.err);
            EXPECT_TRUE(QDir(path(QStringLiteral("out"))).entryList(QDir::Files).isEmpty());
        }
    }
    TestSupport::writeFile(path(QStringLiteral("bad.json")), "{");
    EXPECT_EQ(run({QStringLiteral("export"), QStringLiteral("bad.json")}).status, 1);
}

TEST_F(ParluneCliTest, languagesListsAutomaticDetectionFirst)
{
    const Result result = run({QStringLiteral("languages")});
    EXPECT_EQ(result.status, 0);
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 99);
    EXPECT_EQ(lines.first(), QStringLiteral("-1\tauto\tAuto Detect"));
    EXPECT_TRUE(lines.contains(QStringLiteral("0\ten\tEnglish")));
}

namespace {

// A parlune-cli run the test can signal once the engine is at work on the
// first file.
class RunningCli {
public:
    RunningCli(const QProcessEnvironment &environment, const QString &folder, const QStringList &arguments)
    {
        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("whisper.info=true"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(folder);
        m_process.start(QStringLiteral(PARLUNE_CLI), arguments);
    }
    ~RunningCli()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool waitForProgress()
    {
        return TestSupport::waitFor(
                   [&] {
                       m_process.waitForReadyRead(50);
                       m_err += m_process.readAllStandardError();
                       return m_err.contains("Progress: ") || m_process.state() == QProcess::NotRunning;
                   },
                   std::chrono::seconds(120))
               && m_process.state() == QProcess::Running;
    }
    bool signal(int number) { return TestSupport::signalChild(m_process, number); }
    // The exit status, or -1 when it did not end in time or crashed.
    int waitForEnd(std::chrono::milliseconds timeout)
    {
        if (!m_process.waitForFinished(int(timeout.count())) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    QByteArray err() const { return m_err; }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_err;
};

} // namespace

TEST_F(ParluneCliTest, aSignalCancelsEveryFileAndEndsWithItsStatus)
{
    ASSERT_TRUE(makeTone(QStringLiteral("tone.wav")));
    const QString tone = path(QStringLiteral("tone.wav"));
    struct Case {
        int files;
        int signal;
        int status;
    };
    // Each signal, and from one to four files in the queue.
    const Case cases[] = {{1, SIGINT, 130}, {2, SIGTERM, 143}, {3, SIGHUP, 129}, {4, SIGINT, 130}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.files);
        QStringList arguments{QStringLiteral("transcribe"), QStringLiteral("-o"), QStringLiteral("out")};
        for (int i = 0; i < c.files; ++i) {
            const QString name = QStringLiteral("file%1.wav").arg(i);
            QFile::remove(path(name));
            ASSERT_TRUE(QFile::copy(tone, path(name)));
            arguments.append(name);
        }
        RunningCli cli(environment, dir.path(), arguments + endlessModelOptions());
        ASSERT_TRUE(cli.waitForProgress()) << cli.err().constData();
        ASSERT_TRUE(cli.signal(c.signal));
        EXPECT_EQ(cli.waitForEnd(std::chrono::seconds(5) * TestSupport::sanitizerSlowdown()), c.status)
            << cli.err().constData();
        EXPECT_TRUE(MediaFixtures::entries(path(QStringLiteral("out"))).isEmpty()) << "no outputs";
        EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));
    }
}

// A list from /dev/zero grew to gigabytes and ignored the first signal; a
// recording from it filled the temporary folder. Both stop at their bound.
TEST_F(ParluneCliTest, endlessListsAndRecordingsStopAtTheirBound)
{
    // NUL bytes end the reading at once: no later byte makes the list good.
    const Result zeros =
        run(QStringList{QStringLiteral("transcribe"), QStringLiteral("--files-from"), QStringLiteral("/dev/zero")}
            + modelOptions());
    EXPECT_EQ(zeros.status, 2) << qPrintable(zeros.err);
    EXPECT_TRUE(zeros.err.contains(QStringLiteral("parlune-cli: /dev/zero: line 1 holds a NUL byte")))
        << qPrintable(zeros.err);

    // Names without end (yes) stop at the list's size.
    QProcess names;
    QProcess cli;
    names.setStandardOutputProcess(&cli);
    cli.setProcessEnvironment(environment);
    cli.setWorkingDirectory(dir.path());
    names.start(QStringLiteral("yes"), {QStringLiteral("a name.wav")});
    cli.start(QStringLiteral(PARLUNE_CLI),
              QStringList{QStringLiteral("transcribe"), QStringLiteral("--files-from"), QStringLiteral("-")}
                  + modelOptions());
    ASSERT_TRUE(cli.waitForFinished(60000));
    names.kill();
    names.waitForFinished(10000);
    EXPECT_EQ(cli.exitCode(), 2);
    EXPECT_TRUE(cli.readAllStandardError().contains("parlune-cli: standard input: the list is longer than 256 MB"));

    const Result recording = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("--max-input"),
                                             QStringLiteral("8M"), QStringLiteral("-")}
                                     + modelOptions(),
                                 [] {
                                     const int zero = ::open("/dev/zero", O_RDONLY);
                                     ::dup2(zero, STDIN_FILENO);
                                 });
    EXPECT_EQ(recording.status, 1) << qPrintable(recording.err);
    EXPECT_TRUE(recording.err.contains(
        QStringLiteral("parlune-cli: standard input: the recording is larger than --max-input (8388608 bytes)")))
        << qPrintable(recording.err);
    EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));

    const Result badSize = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("--max-input"),
                                           QStringLiteral("lots"), QStringLiteral("-")}
                               + modelOptions());
    EXPECT_EQ(badSize.status, 2) << qPrintable(badSize.err);
}

// Without --max-input the recording may take the temporary folder's free
// space less a reserve: on a small file system (a tmpfs mounted here) an
// endless one ends with a message that names the folder, and leaves nothing.
TEST_F(ParluneCliTest, anEndlessRecordingStopsAtTheTemporaryFoldersRoom)
{
    const QString small = path(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    if (::geteuid() != 0
        || QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                              QStringLiteral("size=300m"), QStringLiteral("tmpfs"), small})
               != 0)
        GTEST_SKIP() << "needs to mount a small tmpfs (root)";
    const auto unmount = qScopeGuard([&small] { QProcess::execute(QStringLiteral("umount"), {small}); });
    environment.insert(QStringLiteral("TMPDIR"), small);
    const Result result = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-")} + modelOptions(), [] {
        const int zero = ::open("/dev/zero", O_RDONLY);
        ::dup2(zero, STDIN_FILENO);
    });
    EXPECT_EQ(result.status, 1) << qPrintable(result.err);
    EXPECT_TRUE(
        result.err.contains(QStringLiteral("the recording is larger than the temporary folder %1/parlune-").arg(small)))
        << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains(QStringLiteral("keeping 256 MB free"))) << qPrintable(result.err);
    EXPECT_TRUE(MediaFixtures::entries(small).isEmpty()) << qPrintable(MediaFixtures::entries(small).join(u' '));
}

// A list from a FIFO whose writer is slow ignored Ctrl-C until the writer
// ended (18 s); a recording from a slow pipe is read the same way.
TEST_F(ParluneCliTest, ctrlCEndsTheReadingOfASlowListOrRecordingAtOnce)
{
    const QString fifo = path(QStringLiteral("list.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        RunningCli cli(environment, dir.path(),
                       QStringList{QStringLiteral("transcribe"), QStringLiteral("--files-from"), fifo}
                           + modelOptions());
        // Opening the writing end succeeds once the program reads.
        int writer = -1;
        ASSERT_TRUE(TestSupport::waitFor(
            [&] {
                writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return writer >= 0;
            },
            std::chrono::seconds(60)));
        const auto closeWriter = qScopeGuard([writer] { ::close(writer); });
        ASSERT_EQ(::write(writer, "a.wav\n", 6), 6);
        ASSERT_TRUE(cli.signal(SIGINT));
        EXPECT_EQ(cli.waitForEnd(std::chrono::seconds(1) * TestSupport::sanitizerSlowdown()), 130)
            << cli.err().constData();
    }
    {
        RunningCli cli(environment, dir.path(),
                       QStringList{QStringLiteral("transcribe"), QStringLiteral("-")} + modelOptions());
        cli.process().write(QByteArray(100000, '\0'));
        // Reading has begun once the copy's folder is there.
        ASSERT_TRUE(TestSupport::waitFor(
            [&] {
                QDirIterator it(temp.path(), {QStringLiteral("stdin-*")}, QDir::Dirs, QDirIterator::Subdirectories);
                return it.hasNext();
            },
            std::chrono::seconds(60)));
        ASSERT_TRUE(cli.signal(SIGINT));
        EXPECT_EQ(cli.waitForEnd(std::chrono::seconds(1) * TestSupport::sanitizerSlowdown()), 130)
            << cli.err().constData();
    }
    EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));
}

// A byte-order mark is an editor's, not the first name's; NUL, a line longer
// than a path and a list of more than a million names end with a message.
TEST_F(ParluneCliTest, aListIsReadWithItsByteOrderMarkAndBounds)
{
    ASSERT_TRUE(makeBlip(QStringLiteral("first.wav")));
    TestSupport::writeFile(path(QStringLiteral("bom.txt")), "\xEF\xBB\xBF"
                                                            "first.wav\r\n");
    const Result bom =
        run(QStringList{QStringLiteral("transcribe"), QStringLiteral("--files-from"), QStringLiteral("bom.txt")}
            + modelOptions());
    EXPECT_EQ(bom.status, 0) << qPrintable(bom.err);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("first.txt"))));

    const struct {
        const char *name;
        QByteArray list;
        QString says;
    } cases[] = {
        {"NUL", QByteArray("first.wav\nsecond\0.wav\n", 22), QStringLiteral("line 2 holds a NUL byte")},
        {"long line", QByteArray(5000, 'x') + '\n', QStringLiteral("line 1 is longer than a path can be (4096 bytes)")},
        {"a million and one", QByteArray("x\n").repeated(1'000'001),
         QStringLiteral("the list holds more than 1000000 names")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::writeFile(path(QStringLiteral("list.txt")), c.list);
        const Result result =
            run(QStringList{QStringLiteral("transcribe"), QStringLiteral("--files-from"), QStringLiteral("list.txt")}
                + modelOptions());
        EXPECT_EQ(result.status, 2) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains(QStringLiteral("parlune-cli: list.txt: ") + c.says)) << qPrintable(result.err);
    }
}

// A signal in the program's first moments (while Qt and the engine start)
// killed it by default and left its temporary folder. Here the signal waits,
// blocked, from before the program starts, so that it comes at its first
// instant: the program ends with the signal's status and leaves nothing.
TEST_F(ParluneCliTest, aSignalAtTheFirstInstantEndsTheProgramCleanly)
{
    ASSERT_TRUE(makeBlip(QStringLiteral("blip.wav")));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir.path());
    process.setChildProcessModifier([] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    });
    process.start(QStringLiteral(PARLUNE_CLI),
                  QStringList{QStringLiteral("transcribe"), QStringLiteral("blip.wav")} + modelOptions());
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(TestSupport::signalChild(process, SIGTERM));
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 143) << process.readAllStandardError().constData();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("blip.txt"))));
    EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));
}

TEST_F(ParluneCliTest, aSecondSignalEndsTheRunAtOnce)
{
    ASSERT_TRUE(makeTone(QStringLiteral("tone.wav")));
    RunningCli cli(environment, dir.path(),
                   QStringList{QStringLiteral("transcribe"), QStringLiteral("tone.wav")} + endlessModelOptions());
    ASSERT_TRUE(cli.waitForProgress()) << cli.err().constData();
    ASSERT_TRUE(cli.signal(SIGTERM));
    // Two signals sent before the first is handled arrive as one, so the
    // second is repeated until one lands after the first.
    int status = -1;
    for (int tries = 0; tries < 20 * TestSupport::sanitizerSlowdown() && status < 0; ++tries) {
        cli.signal(SIGTERM);
        status = cli.waitForEnd(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 143);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("tone.txt"))));
    EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));
}

TEST_F(ParluneCliTest, theRunAfterAKilledOneLeavesTheTemporaryFolderEmpty)
{
    ASSERT_TRUE(makeTone(QStringLiteral("tone.wav")));
    {
        RunningCli cli(environment, dir.path(),
                       QStringList{QStringLiteral("transcribe"), QStringLiteral("tone.wav")} + endlessModelOptions());
        ASSERT_TRUE(cli.waitForProgress()) << cli.err().constData();
        ASSERT_TRUE(cli.signal(SIGKILL));
        EXPECT_EQ(cli.waitForEnd(std::chrono::seconds(5)), -1);
    }
    ASSERT_FALSE(tempLeftovers().isEmpty()) << "a killed run cannot clean up";

    // The same recording, with a model that ends its window.
    const Result next = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("tone.wav")} + modelOptions());
    EXPECT_EQ(next.status, 0) << qPrintable(next.err);
    EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));
}

namespace {

// A transcription saved as `json` would be: the input of `export`.
QByteArray savedTranscription(const QString &fileName, const QStringList &texts)
{
    QList<Segment> segments;
    for (qsizetype i = 0; i < texts.size(); ++i)
        segments.append(TestSupport::segment(i, i * 200, i * 200 + 150, texts.at(i)));
    return TranscriptionJson::encode(TestSupport::transcription(segments, fileName));
}

void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << qPrintable(path);
}

} // namespace

TEST_F(ParluneCliTest, aWriteThatFailsLeavesTheEarlierFileAndSaysWhich)
{
    // Readable by the unprivileged user the read-only case runs as.
    setMode(dir.path(), 0755);
    setMode(temp.path(), 01777);
    TestSupport::writeFile(
        path(QStringLiteral("talk.json")),
        savedTranscription(QStringLiteral("talk.m4a"), {QStringLiteral("Hello there."), QStringLiteral("Bye.")}));
    TestSupport::writeFile(path(QStringLiteral("silent.json")),
                           savedTranscription(QStringLiteral("talk.m4a"), {QStringLiteral("Hello."), QString()}));
    TestSupport::writeFile(path(QStringLiteral("elsewhere.txt")), "not to be touched");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("readonly")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere.txt")), path(QStringLiteral("out/linked.txt"))));

    const struct {
        const char *name;
        QString input;
        QString format;
        QString folder;
        QString earlier; // the file the run must leave as it was
        std::function<void()> prepare;
        QString says;
    } cases[] = {
        {"a size limit (a full disk)", QStringLiteral("talk.json"), QStringLiteral("pdf"), QStringLiteral("out"),
         QStringLiteral("out/talk.pdf"), TestSupport::limitFileSize,
         QStringLiteral("parlune-cli: talk.json: Could not write “out/talk.pdf”: File too large")},
        // Found before anything is written, and named by its folder.
        {"a read-only folder", QStringLiteral("talk.json"), QStringLiteral("txt"), QStringLiteral("readonly"),
         QStringLiteral("readonly/talk.txt"), TestSupport::dropToNobody,
         QStringLiteral("parlune-cli: readonly: no file can be written in the output folder: Permission denied")},
        {"an SBV cue without text",
         QStringLiteral("silent.json"),
         QStringLiteral("sbv"),
         QStringLiteral("out"),
         QStringLiteral("out/talk.sbv"),
         {},
         QStringLiteral("parlune-cli: silent.json: Could not write “out/talk.sbv”: Cue 1 has no text.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray earlier = QByteArray("the earlier file of ") + c.name + '\n';
        setMode(path(c.folder), 0755);
        TestSupport::writeFile(path(c.earlier), earlier);
        setMode(path(QStringLiteral("readonly")), 0555);
        const QStringList before = MediaFixtures::entries(path(c.folder));

        const Result result =
            run({QStringLiteral("export"), QStringLiteral("-f"), c.format, QStringLiteral("-o"), c.folder, c.input},
                c.prepare);
        EXPECT_EQ(result.status, 1) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains(c.says)) << qPrintable(result.err);
        EXPECT_EQ(TestSupport::readFile(path(c.earlier)), earlier);
        EXPECT_EQ(MediaFixtures::entries(path(c.folder)), before) << "no partial file stays";
        EXPECT_TRUE(result.out.isEmpty());
    }
    setMode(path(QStringLiteral("readonly")), 0755);

    // A symbolic link where the output goes is neither followed nor replaced.
    TestSupport::writeFile(path(QStringLiteral("linked.json")),
                           savedTranscription(QStringLiteral("linked.wav"), {QStringLiteral("Hello.")}));
    const Result linked =
        run({QStringLiteral("export"), QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("linked.json")});
    EXPECT_EQ(linked.status, 1);
    EXPECT_TRUE(linked.err.contains(QStringLiteral("Could not write “out/linked.txt”: it is a symbolic link")))
        << qPrintable(linked.err);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("out/linked.txt"))).isSymLink());
    EXPECT_EQ(TestSupport::readFile(path(QStringLiteral("elsewhere.txt"))), QByteArray("not to be touched"));
}

TEST_F(ParluneCliTest, outputsThatWouldShareANameAreRefusedBeforeAnyWork)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("b")));
    ASSERT_TRUE(makeSpeech(QStringLiteral("a/talk.wav"), QStringLiteral("First.")));
    ASSERT_TRUE(makeSpeech(QStringLiteral("b/talk.wav"), QStringLiteral("Second.")));
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("b/talk.wav")), path(QStringLiteral("b/talk.mp3"))));
    const struct {
        QStringList inputs;
        QString first;
        QString second;
    } cases[] = {
        {{QStringLiteral("a/talk.wav"), QStringLiteral("b/talk.mp3")},
         QStringLiteral("a/talk.wav"),
         QStringLiteral("b/talk.mp3")},
        {{QStringLiteral("a/talk.wav"), QStringLiteral("b/other.wav"), QStringLiteral("a/talk.wav")},
         QStringLiteral("a/talk.wav"),
         QStringLiteral("a/talk.wav")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.inputs.join(u' ')));
        // The engine would take seconds to start: a refusal comes first.
        const Result result = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-o"), QStringLiteral("out")}
                                  + c.inputs + modelOptions());
        EXPECT_EQ(result.status, 2) << qPrintable(result.err);
        EXPECT_TRUE(result.err.startsWith(
            QStringLiteral("parlune-cli: %1 and %2 would both be written as talk.txt").arg(c.first, c.second)))
            << qPrintable(result.err);
        EXPECT_TRUE(MediaFixtures::entries(path(QStringLiteral("out"))).isEmpty());
    }

    TestSupport::writeFile(path(QStringLiteral("one.json")),
                           savedTranscription(QStringLiteral("talk.wav"), {QStringLiteral("One.")}));
    TestSupport::writeFile(path(QStringLiteral("two.json")),
                           savedTranscription(QStringLiteral("x/talk.m4a"), {QStringLiteral("Two.")}));
    const Result exported = run({QStringLiteral("export"), QStringLiteral("-o"), QStringLiteral("out"),
                                 QStringLiteral("one.json"), QStringLiteral("two.json")});
    EXPECT_EQ(exported.status, 2);
    EXPECT_TRUE(exported.err.contains(QStringLiteral("one.json and two.json would both be written as talk.txt")))
        << qPrintable(exported.err);
    EXPECT_TRUE(MediaFixtures::entries(path(QStringLiteral("out"))).isEmpty());
}

// A recording named like a transcript (talk.txt, memo.json) was replaced by
// its own transcript: the outputs are compared with the inputs as files.
TEST_F(ParluneCliTest, anOutputThatIsAnInputIsRefusedBeforeAnyWork)
{
    ASSERT_TRUE(makeBlip(QStringLiteral("blip.wav")));
    const QByteArray recording = TestSupport::readFile(path(QStringLiteral("blip.wav")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
    ASSERT_TRUE(QFile::link(dir.path(), path(QStringLiteral("here"))));
    struct Case {
        QString description;
        QString input; // written with the recording's bytes
        QString argument; // how the input is named
        QString format;
        QString outputFolder;
    };
    QList<Case> cases;
    for (const QString &format : allFormats) {
        // rec.paragraph.txt's running text is rec.paragraph.txt.
        const QString input = format == QLatin1String("paragraph") ? QStringLiteral("rec.paragraph.txt")
                                                                   : outputName(QStringLiteral("rec"), format);
        cases.append({QStringLiteral("the same path, ") + format, input, input,
                      format == QLatin1String("paragraph") ? QStringLiteral("txt") : format, QStringLiteral(".")});
    }
    cases.append({QStringLiteral("a relative path"), QStringLiteral("rec.txt"), QStringLiteral("sub/../rec.txt"),
                  QStringLiteral("txt"), dir.path()});
    cases.append({QStringLiteral("a link to the folder"), QStringLiteral("rec.srt"), QStringLiteral("rec.srt"),
                  QStringLiteral("srt"), QStringLiteral("here")});
    cases.append({QStringLiteral("a hard link"), QStringLiteral("rec.json"), QStringLiteral("rec.json"),
                  QStringLiteral("json"), QStringLiteral("out")});
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.description));
        TestSupport::writeFile(path(c.input), recording);
        if (c.outputFolder == QLatin1String("out"))
            ASSERT_EQ(::link(QFile::encodeName(path(c.input)).constData(),
                             QFile::encodeName(path(QStringLiteral("out/") + c.input)).constData()),
                      0);
        const Result result = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-f"), c.format,
                                              QStringLiteral("-o"), c.outputFolder, c.argument}
                                  + modelOptions());
        EXPECT_EQ(result.status, 2) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains(QStringLiteral("would replace the input %1").arg(c.argument)))
            << qPrintable(result.err);
        EXPECT_EQ(TestSupport::readFile(path(c.input)), recording);
        QFile::remove(path(c.input));
        QFile::remove(path(QStringLiteral("out/") + c.input));
    }

    // A saved transcription exported into its own folder in its own format.
    TestSupport::writeFile(path(QStringLiteral("memo.json")),
                           savedTranscription(QStringLiteral("memo.wav"), {QStringLiteral("Kept.")}));
    const QByteArray saved = TestSupport::readFile(path(QStringLiteral("memo.json")));
    const Result exported = run({QStringLiteral("export"), QStringLiteral("-f"), QStringLiteral("txt,json"),
                                 QStringLiteral("-o"), QStringLiteral("."), QStringLiteral("memo.json")});
    EXPECT_EQ(exported.status, 2) << qPrintable(exported.err);
    EXPECT_TRUE(exported.err.contains(QStringLiteral("would replace the input memo.json"))) << qPrintable(exported.err);
    EXPECT_EQ(TestSupport::readFile(path(QStringLiteral("memo.json"))), saved);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("memo.txt"))));
}

// FAT, exFAT and SMB shares find "Talk.txt" as "talk.txt": two such inputs
// would write one file, and a file of the other's name is not this one's.
TEST_F(ParluneCliTest, namesThatDifferOnlyInCaseClashOnEveryFolder)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("A")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("B")));
    ASSERT_TRUE(makeBlip(QStringLiteral("A/Talk.wav")));
    ASSERT_TRUE(makeBlip(QStringLiteral("B/talk.wav")));
    const Result result = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-f"),
                                          QStringLiteral("txt,json"), QStringLiteral("-o"), QStringLiteral("out"),
                                          QStringLiteral("A/Talk.wav"), QStringLiteral("B/talk.wav")}
                              + modelOptions());
    EXPECT_EQ(result.status, 2) << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains(QStringLiteral("A/Talk.wav and B/talk.wav would both be written as talk.txt")))
        << qPrintable(result.err);
    EXPECT_TRUE(MediaFixtures::entries(path(QStringLiteral("out"))).isEmpty());
}

// A FAT image made here (mkfs.vfat) and mounted with FUSE (fusefat), since the
// kernel of a test machine may have no vfat module and a test may not mount.
TEST_F(ParluneCliTest, onACaseFoldingStickSkipExistingCountsOnlyAnInputsOwnFiles)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"),
                                       {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
            .isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("fusefat")).isEmpty()
        || !QFileInfo::exists(QStringLiteral("/dev/fuse")))
        GTEST_SKIP() << "needs mkfs.vfat (dosfstools), fusefat and /dev/fuse";
    const QString image = path(QStringLiteral("stick.img"));
    const QString stick = path(QStringLiteral("stick"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("stick")));
    ASSERT_TRUE(TestSupport::runTool(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("8M"), image}));
    QProcess format;
    format.setStandardOutputFile(QProcess::nullDevice());
    format.start(QStringLiteral("mkfs.vfat"), {image});
    ASSERT_TRUE(format.waitForFinished(20000));
    ASSERT_EQ(format.exitCode(), 0) << format.readAllStandardError().constData();
    QProcess mount;
    mount.start(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), image, stick});
    ASSERT_TRUE(mount.waitForFinished(20000));
    if (mount.exitCode() != 0)
        GTEST_SKIP() << "fusefat cannot mount here: " << mount.readAllStandardError().constData();
    const auto unmount = qScopeGuard([&stick] {
        QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), stick});
    });
    ASSERT_TRUE(TestSupport::waitFor([&] { return QStorageInfo(stick).fileSystemType().contains("fuse"); },
                                     std::chrono::seconds(10)));

    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("A")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("B")));
    ASSERT_TRUE(makeBlip(QStringLiteral("A/Talk.wav")));
    ASSERT_TRUE(makeBlip(QStringLiteral("B/talk.wav")));
    const Result both =
        run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-f"), QStringLiteral("txt,json"),
                        QStringLiteral("-o"), stick, QStringLiteral("A/Talk.wav"), QStringLiteral("B/talk.wav")}
            + modelOptions());
    EXPECT_EQ(both.status, 2) << qPrintable(both.err);
    EXPECT_TRUE(QDir(stick).entryList(QDir::Files).isEmpty());

    const Result first =
        run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-o"), stick, QStringLiteral("A/Talk.wav")}
            + modelOptions());
    ASSERT_EQ(first.status, 0) << qPrintable(first.err);
    EXPECT_EQ(QDir(stick).entryList(QDir::Files), QStringList{QStringLiteral("Talk.txt")});
    // The stick finds talk.txt (as Talk.txt): B's own outputs are not there.
    ASSERT_TRUE(QFileInfo::exists(stick + QStringLiteral("/talk.txt")));
    const Result second = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("--skip-existing"),
                                          QStringLiteral("-o"), stick, QStringLiteral("B/talk.wav")}
                              + modelOptions());
    EXPECT_FALSE(second.err.contains(QStringLiteral("skipped"))) << qPrintable(second.err);
    // And A's own outputs are.
    const Result again = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("--skip-existing"),
                                         QStringLiteral("-o"), stick, QStringLiteral("A/Talk.wav")}
                             + modelOptions());
    EXPECT_EQ(again.status, 0) << qPrintable(again.err);
    EXPECT_TRUE(again.err.contains(QStringLiteral("skipped"))) << qPrintable(again.err);
}

// An escape sequence in a name coloured the terminal; a line break made a
// second message up. Both are written out, as GNU tools quote names.
TEST_F(ParluneCliTest, controlCharactersInNamesAreShownEscaped)
{
    const QString hostile = QStringLiteral("\x1b[31mred\nparlune-cli: fake.wav");
    const Result result =
        run(QStringList{QStringLiteral("transcribe"), hostile + QStringLiteral(".wav")} + modelOptions());
    EXPECT_EQ(result.status, 1) << qPrintable(result.err);
    EXPECT_TRUE(
        result.err.contains(QStringLiteral("parlune-cli: \\x1b[31mred\\nparlune-cli: fake.wav.wav: no such file\n")))
        << qPrintable(result.err);
    EXPECT_FALSE(result.err.contains(QChar(0x1b)));
    EXPECT_FALSE(result.err.contains(QStringLiteral("\nparlune-cli: fake")));
}

TEST_F(ParluneCliTest, theOutputsAreCheckedBeforeTranscribing)
{
    setMode(dir.path(), 0755);
    setMode(temp.path(), 01777);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("readonly")));
    setMode(path(QStringLiteral("readonly")), 0555);
    // Found before the engine starts: without any model the folder is what is reported.
    environment.insert(QStringLiteral("PARLUNE_MODELS_DIR"), dir.filePath(QStringLiteral("no-models")));
    const Result refused = run(
        {QStringLiteral("transcribe"), QStringLiteral("-o"), QStringLiteral("readonly"), QStringLiteral("missing.wav")},
        TestSupport::dropToNobody);
    setMode(path(QStringLiteral("readonly")), 0755);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(
        refused.err.startsWith(QStringLiteral("parlune-cli: readonly: no file can be written in the output folder: ")))
        << qPrintable(refused.err);
    EXPECT_FALSE(refused.err.contains(QStringLiteral("model"))) << qPrintable(refused.err);

    // A name the file system would refuse with the longest extension is shortened in the middle.
    const QString longBase = QStringLiteral("Interview ") + QString(236, u'x') + QStringLiteral(" end");
    ASSERT_TRUE(makeSpeech(QStringLiteral("short.wav"), QStringLiteral("Hello.")));
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("short.wav")), path(longBase + QStringLiteral(".wav"))));
    const Result result =
        run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-f"), QStringLiteral("txt,paragraph"),
                        QStringLiteral("-o"), QStringLiteral("out"), longBase + QStringLiteral(".wav")}
            + modelOptions());
    EXPECT_EQ(result.status, 0) << qPrintable(result.err);
    const QStringList written = MediaFixtures::entries(path(QStringLiteral("out")));
    ASSERT_EQ(written.size(), 2) << qPrintable(written.join(u' '));
    for (const QString &name : written) {
        EXPECT_LE(QFile::encodeName(name).size(), 255) << qPrintable(name);
        EXPECT_TRUE(name.startsWith(QStringLiteral("Interview xxx"))) << qPrintable(name);
        EXPECT_TRUE(name.contains(QStringLiteral("x…x"))) << qPrintable(name);
        EXPECT_TRUE(name.contains(QStringLiteral(" end."))) << qPrintable(name);
    }
    const QString base = written.first().section(u'.', 0, 0);
    EXPECT_EQ(written, QStringList({base + QStringLiteral(".paragraph.txt"), base + QStringLiteral(".txt")}))
        << "one shortened name for every format";
}

TEST_F(ParluneCliTest, standardOutputStaysEmptyAndPathsStayOutOfTheLog)
{
    const QString folder = path(QStringLiteral("Zq7-very-private-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(makeSpeech(QStringLiteral("Zq7-very-private-folder/meeting.wav"), QStringLiteral("The secret plan.")));
    // Every log line the tool has, the engine's own included.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("whisper.debug=true;main.debug=true"));
    const Result result = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-l"), QStringLiteral("en"),
                                          QStringLiteral("-f"), QStringLiteral("txt,json"), QStringLiteral("-o"),
                                          folder + QStringLiteral("/out"), folder + QStringLiteral("/meeting.wav")}
                              + modelOptions());
    EXPECT_EQ(result.status, 0) << qPrintable(result.err);
    EXPECT_TRUE(result.out.isEmpty()) << qPrintable(result.out);
    EXPECT_FALSE(result.err.isEmpty()) << "the logs were on";
    EXPECT_FALSE(result.err.contains(QStringLiteral("Zq7"))) << qPrintable(result.err);
    const auto saved = TranscriptionJson::decode(TestSupport::readFile(folder + QStringLiteral("/out/meeting.json")));
    ASSERT_TRUE(saved.has_value());
    for (const Segment &segment : saved->segments) {
        if (segment.text.trimmed().size() > 3) {
            EXPECT_FALSE(result.err.contains(segment.text.trimmed())) << "transcribed text in the log";
        }
    }
}

// Starting the Vulkan drivers costs a short run a quarter of a second and,
// with lavapipe installed, about 60 MB: a run that cannot use a GPU starts
// none, and naming a device still finds it among them all.
TEST_F(ParluneCliTest, aRunOnTheProcessorStartsNoGpuDriver)
{
    ASSERT_TRUE(makeSpeech(QStringLiteral("short.wav"), QStringLiteral("A short note.")));
    const auto transcribe = [&](const QString &device) {
        return run(QStringList{QStringLiteral("-v"), QStringLiteral("transcribe"), QStringLiteral("--device"), device,
                               QStringLiteral("-l"), QStringLiteral("en"), QStringLiteral("-o"), path(device),
                               path(QStringLiteral("short.wav"))}
                   + modelOptions());
    };
    const Result onCpu = transcribe(QStringLiteral("cpu"));
    EXPECT_EQ(onCpu.status, 0) << qPrintable(onCpu.err);
    EXPECT_TRUE(onCpu.err.contains(QStringLiteral("no GPU looked for"))) << qPrintable(onCpu.err);
    EXPECT_FALSE(onCpu.err.contains(QStringLiteral("Vulkan device(s)"))) << qPrintable(onCpu.err);

    const Result named = transcribe(QStringLiteral("Vulkan99"));
    EXPECT_EQ(named.status, 2);
    EXPECT_TRUE(named.err.contains(QStringLiteral("Vulkan device(s)"))) << qPrintable(named.err);
}

TEST_F(ParluneCliTest, damagedModelsEndInAMessageNotAnAbort)
{
    ASSERT_TRUE(makeSpeech(QStringLiteral("a.wav"), QStringLiteral("Hello.")));
    const QByteArray speech = TestSupport::readFile(TestSupport::generatedModel());
    TestSupport::writeFile(path(QStringLiteral("cut.bin")), speech.left(5000));
    QByteArray heads = speech;
    heads[16] = heads[17] = heads[18] = heads[19] = 0;
    TestSupport::writeFile(path(QStringLiteral("heads.bin")), heads);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.bin"))).constData(), 0600), 0);
    const QString silero = TestSupport::testDataFile(QStringLiteral("ggml-silero-v5.1.2.bin"));

    struct Case {
        const char *name;
        QStringList models;
        const char *says;
    };
    QList<Case> cases{
        {"cut at 5000 bytes",
         {QStringLiteral("--model"), QStringLiteral("cut.bin"), QStringLiteral("--no-vad")},
         "The transcription model could not be loaded (cut.bin: the file ends"},
        {"zero heads",
         {QStringLiteral("--model"), QStringLiteral("heads.bin"), QStringLiteral("--no-vad")},
         "The transcription model could not be loaded (heads.bin: its dimensions"},
        {"a FIFO",
         {QStringLiteral("--model"), QStringLiteral("fifo.bin"), QStringLiteral("--no-vad")},
         "(fifo.bin: it is not a regular file)"},
        {"a folder", {QStringLiteral("--model"), dir.path(), QStringLiteral("--no-vad")}, "it is not a regular file"},
        {"the speech model as the voice-activity model",
         {QStringLiteral("--model"), TestSupport::generatedModel(), QStringLiteral("--vad-model"),
          TestSupport::generatedModel()},
         "The voice-activity model could not be loaded (ggml-small-random.bin: it is a speech model"},
    };
    if (!silero.isEmpty()) {
        cases.append({"the voice-activity model as the speech model",
                      {QStringLiteral("--model"), silero, QStringLiteral("--no-vad")},
                      "it is a voice-activity model, not a speech model"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("a.wav")} + c.models);
        EXPECT_EQ(result.status, 1) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains(QLatin1String(c.says))) << qPrintable(result.err);
        EXPECT_TRUE(result.out.isEmpty()) << qPrintable(result.out);
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a.txt"))));
        EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));
    }
}

// Headers the check once let through ended both programs inside ggml (64 or
// more layers: exit 134) or computed for minutes. Past a bound the model is
// refused; at the bound it runs; and a model that fails inside the engine
// after all (the bounds lifted for this) fails its task, not the program.
TEST_F(ParluneCliTest, modelsWithHostileHeadersAreRefusedOrRunNeverAbort)
{
    ASSERT_TRUE(makeTone(QStringLiteral("tone.wav")));
    const struct {
        QStringList dimensions;
        bool runs;
        bool unbounded = false;
    } cases[] = {
        {{QStringLiteral("--audio-layers"), QStringLiteral("48"), QStringLiteral("--text-layers"),
          QStringLiteral("48")},
         true},
        {{QStringLiteral("--text-layers"), QStringLiteral("49")}, false},
        {{QStringLiteral("--audio-layers"), QStringLiteral("49")}, false},
        {{QStringLiteral("--text-ctx"), QStringLiteral("2048")}, true},
        {{QStringLiteral("--text-ctx"), QStringLiteral("65536")}, false},
        {{QStringLiteral("--audio-ctx"), QStringLiteral("3000")}, true},
        {{QStringLiteral("--audio-ctx"), QStringLiteral("3001")}, false},
        {{QStringLiteral("--mels"), QStringLiteral("256")}, true},
        {{QStringLiteral("--mels"), QStringLiteral("257")}, false},
        {{QStringLiteral("--text-layers"), QStringLiteral("64")}, false, true},
        {{QStringLiteral("--text-ctx"), QStringLiteral("65536")}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.dimensions.join(u' ') + (c.unbounded ? QStringLiteral(" unbounded") : QString())));
        const QString model = path(QStringLiteral("hostile.bin"));
        QProcess maker;
        maker.start(QStringLiteral(MAKE_TEST_MODEL), QStringList{QStringLiteral("--out"), model} + c.dimensions);
        ASSERT_TRUE(maker.waitForFinished(60000));
        ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().constData();
        environment.insert(QStringLiteral("PARLUNE_ACCEPT_UNBOUNDED_MODEL"),
                           c.unbounded ? QStringLiteral("1") : QStringLiteral("0"));
        const Result result =
            run({QStringLiteral("transcribe"), QStringLiteral("--model"), model, QStringLiteral("--no-vad"),
                 QStringLiteral("-l"), QStringLiteral("en"), QStringLiteral("tone.wav")});
        EXPECT_EQ(result.status, c.runs ? 0 : 1) << qPrintable(result.err);
        if (c.unbounded) {
            EXPECT_TRUE(result.err.contains(QStringLiteral("tone.wav: The engine could not compute this speech model")))
                << qPrintable(result.err);
        } else if (!c.runs) {
            EXPECT_TRUE(result.err.contains(QStringLiteral("not those of a speech model the engine can compute")))
                << qPrintable(result.err);
        }
        EXPECT_EQ(QFileInfo::exists(path(QStringLiteral("tone.txt"))), c.runs);
        QFile::remove(path(QStringLiteral("tone.txt")));
        EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));
    }
}

TEST_F(ParluneCliTest, exportReadsOnlyRegularFilesOfABoundedSize)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.json"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("zero.json"))));
    QFile big(path(QStringLiteral("big.json")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(513LL * 1024 * 1024)); // sparse: takes no room
    big.close();
    for (const char *name : {"fifo.json", "zero.json", "big.json", "folder"}) {
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        const Result result =
            run({QStringLiteral("export"), QStringLiteral("-o"), QStringLiteral("out"), QString::fromLatin1(name)});
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("parlune-cli: %1: ").arg(QLatin1String(name))))
            << qPrintable(result.err);
    }
}

// cron, containers and CI have no runtime folder: the tool neither warns nor
// leaves one of Qt's making behind.
TEST_F(ParluneCliTest, withoutARuntimeFolderNothingWarnsOrStays)
{
    ASSERT_TRUE(makeSpeech(QStringLiteral("note.wav"), QStringLiteral("Hello.")));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const Result result = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-f"), QStringLiteral("txt,pdf"),
                                          QStringLiteral("note.wav")}
                              + modelOptions());
    EXPECT_EQ(result.status, 0) << qPrintable(result.err);
    EXPECT_FALSE(result.err.contains(QStringLiteral("QStandardPaths"))) << qPrintable(result.err);
    EXPECT_FALSE(result.err.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << qPrintable(result.err);
    EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));
}

TEST_F(ParluneCliTest, helpAndVersionAnswerAnywhereBeforeTheEndOfOptions)
{
    const Result version = run({QStringLiteral("transcribe"), QStringLiteral("missing.wav"), QStringLiteral("-V")});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("parlune-cli " PARLUNE_VERSION))) << qPrintable(version.out);
    const Result help = run({QStringLiteral("transcribe"), QStringLiteral("a.wav"), QStringLiteral("-h")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: parlune-cli"))) << qPrintable(help.out);
    // After "--" they are file names like any other.
    ASSERT_TRUE(makeBlip(QStringLiteral("blip.wav")));
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("blip.wav")), path(QStringLiteral("-h"))));
    const Result named = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-q")} + modelOptions()
                             + QStringList{QStringLiteral("--"), QStringLiteral("-h"), QStringLiteral("-V")});
    EXPECT_EQ(named.status, 1) << qPrintable(named.err);
    EXPECT_EQ(named.err, QStringLiteral("parlune-cli: -V: no such file\n"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("-h.txt"))).isFile());
}

TEST_F(ParluneCliTest, aRecordingComesThroughStandardInputAndResultsGoToStandardOutput)
{
    ASSERT_TRUE(makeSpeech(QStringLiteral("note.wav"), QStringLiteral("Through a pipe.")));
    const QStringList options =
        QStringList{QStringLiteral("-l"), QStringLiteral("en"), QStringLiteral("-t"), QStringLiteral("2")}
        + modelOptions();
    const Result file = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-f"), QStringLiteral("txt,json"),
                                        QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("note.wav")}
                            + options);
    ASSERT_EQ(file.status, 0) << qPrintable(file.err);
    const QByteArray recording = TestSupport::readFile(path(QStringLiteral("note.wav")));

    // In and out through pipes: the same text, and nothing else on standard output.
    const Result piped =
        run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-"), QStringLiteral("-o"), QStringLiteral("-")}
                + options,
            recording);
    EXPECT_EQ(piped.status, 0) << qPrintable(piped.err);
    EXPECT_EQ(piped.outBytes, TestSupport::readFile(path(QStringLiteral("out/note.txt"))));
    EXPECT_TRUE(piped.err.contains(QStringLiteral("parlune-cli: standard input: Language: English\n")))
        << qPrintable(piped.err);

    // Into files named after --name (stdin without it); the copy is gone afterwards.
    const Result named = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("--name"),
                                         QStringLiteral("talk.wav"), QStringLiteral("-f"), QStringLiteral("json"),
                                         QStringLiteral("-o"), QStringLiteral("in"), QStringLiteral("-")}
                                 + options,
                             recording);
    EXPECT_EQ(named.status, 0) << qPrintable(named.err);
    const auto saved = TranscriptionJson::decode(TestSupport::readFile(path(QStringLiteral("in/talk.json"))));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->fileName, QStringLiteral("talk.wav"));
    const auto original = TranscriptionJson::decode(TestSupport::readFile(path(QStringLiteral("out/note.json"))));
    ASSERT_TRUE(original.has_value());
    EXPECT_EQ(saved->segments, original->segments);
    EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));

    // Nothing at all on standard input is said, and the other files go on.
    const Result empty = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-q"), QStringLiteral("-o"),
                                         QStringLiteral("none"), QStringLiteral("-"), QStringLiteral("note.wav")}
                                 + options,
                             QByteArray());
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, QStringLiteral("parlune-cli: standard input: nothing came\n"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("none/note.txt"))).isFile());

    // A saved transcription through export, both ways.
    const Result exported = run({QStringLiteral("export"), QStringLiteral("-f"), QStringLiteral("txt"),
                                 QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("-")},
                                TestSupport::readFile(path(QStringLiteral("out/note.json"))));
    EXPECT_EQ(exported.status, 0) << qPrintable(exported.err);
    EXPECT_EQ(exported.outBytes, TestSupport::readFile(path(QStringLiteral("out/note.txt"))));
}

TEST_F(ParluneCliTest, resultsForAReaderThatWentAwayEndTheRunWithOne)
{
    ASSERT_TRUE(makeSpeech(QStringLiteral("a.wav"), QStringLiteral("Nobody reads this.")));
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("a.wav")), path(QStringLiteral("b.wav"))));
    // The reader ends at once; the tool writes only after transcribing.
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(dir.path());
    shell.start(QStringLiteral("/bin/bash"),
                QStringList{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" | true; exit \"${PIPESTATUS[0]}\""),
                            QStringLiteral(PARLUNE_CLI), QStringLiteral("transcribe"), QStringLiteral("-o"),
                            QStringLiteral("-"), QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("a.wav"),
                            QStringLiteral("b.wav")}
                    + modelOptions());
    ASSERT_TRUE(shell.waitForFinished(120000));
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    EXPECT_EQ(shell.exitCode(), 1) << qPrintable(err);
    EXPECT_TRUE(err.contains(QStringLiteral("parlune-cli: standard output could not be written: Broken pipe")))
        << qPrintable(err);
    EXPECT_FALSE(err.contains(QStringLiteral("b.wav: Detected")))
        << "the batch ends with the first result nobody reads";
    EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));
}

TEST_F(ParluneCliTest, everyContainerWithSoundIsTranscribedWhateverItsName)
{
    ASSERT_TRUE(makeSpeech(QStringLiteral("speech.wav"), QStringLiteral("Containers.")));
    const QString speech = path(QStringLiteral("speech.wav"));
    // Made by one ffmpeg from its inputs 0 (the speech) and 1 (a picture).
    const QString picture = QStringLiteral("-map 1:v -map 0:a -shortest ");
    const struct {
        const char *name;
        QString ffmpeg; // its output options; empty: a copy of the speech
    } cases[] = {
        {"flac-in.flac", QStringLiteral("-map 0:a -c:a flac")},
        {"plain-opus.opus", QStringLiteral("-map 0:a -c:a libopus")},
        {"opus-in.oga", QStringLiteral("-map 0:a -c:a libopus -f ogg")},
        {"vorbis-in.oga", QStringLiteral("-map 0:a -c:a libvorbis -f ogg")},
        {"wma-in.wma", QStringLiteral("-map 0:a -c:a wmav2")},
        {"webm-in.webm", picture + QStringLiteral("-c:v libvpx -deadline realtime -c:a libopus")},
        {"mkv-in.mkv", picture + QStringLiteral("-c:v mpeg4 -c:a flac")},
        {"avi-in.avi", picture + QStringLiteral("-c:v mpeg4 -c:a libmp3lame")},
        {"m4v-in.m4v", picture + QStringLiteral("-c:v mpeg4 -c:a aac -f mp4")},
        // Told by their content: no extension, or one nobody knows.
        {"recording", {}},
        {"take2.rec", {}},
    };
    QStringList names;
    QString outputs;
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        names.append(name);
        if (c.ffmpeg.isEmpty())
            ASSERT_TRUE(QFile::copy(speech, path(name)));
        else
            outputs += c.ffmpeg + u' ' + path(name) + u' ';
    }
    // Neither a recording nor a video with sound.
    TestSupport::writeFile(path(QStringLiteral("notes.txt")), "Not a recording at all.\n");
    outputs += QStringLiteral("-map 1:v -t 1 -c:v mpeg4 ") + path(QStringLiteral("silent.mkv"));
    ASSERT_TRUE(
        MediaFixtures::run(QStringLiteral("ffmpeg -nostdin -v error -y -i %1 -f lavfi -i testsrc=size=64x48:rate=5 %2")
                               .arg(speech, outputs)));

    const Result result =
        run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-f"), QStringLiteral("json"),
                        QStringLiteral("-o"), QStringLiteral("out")}
            + modelOptions() + names + QStringList{QStringLiteral("notes.txt"), QStringLiteral("silent.mkv")});
    EXPECT_EQ(result.status, 1) << qPrintable(result.err);
    for (const QString &name : std::as_const(names)) {
        const QString base = name.section(u'.', 0, 0);
        const auto saved =
            TranscriptionJson::decode(TestSupport::readFile(path(QStringLiteral("out/%1.json").arg(base))));
        ASSERT_TRUE(saved.has_value()) << qPrintable(name) << qPrintable(result.err);
        EXPECT_EQ(saved->fileName, name);
        EXPECT_FALSE(saved->segments.isEmpty()) << qPrintable(name);
        // Its one line is the language heard.
        const QString prefix = QStringLiteral("parlune-cli: %1: ").arg(name);
        for (const QString &line : result.err.split(u'\n')) {
            if (line.startsWith(prefix)) {
                EXPECT_TRUE(line.startsWith(prefix + QStringLiteral("Detected: "))) << qPrintable(line);
            }
        }
    }
    EXPECT_TRUE(result.err.contains(QStringLiteral("parlune-cli: notes.txt: not a supported audio or video file\n")))
        << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains(QStringLiteral("parlune-cli: silent.mkv: The file has no audio track")))
        << qPrintable(result.err);
    EXPECT_TRUE(tempLeftovers().isEmpty()) << qPrintable(tempLeftovers().join(u' '));
}

TEST_F(ParluneCliTest, theLanguageIsTypedAnyWayAndSaidForEveryFile)
{
    ASSERT_TRUE(makeSpeech(QStringLiteral("a.wav"), QStringLiteral("Hallo.")));
    // The application's choice stays the application's.
    QSettings settings(path(QStringLiteral("config/Parlune/Parlune.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("sourceAudio"),
                      SourceAudio{4, QStringLiteral("ru"), QStringLiteral("Russian")}.toJson());
    settings.sync();
    const struct {
        QStringList language;
        const char *code;
        const char *line;
    } cases[] = {
        {{QStringLiteral("-l"), QStringLiteral("DE")}, "de", "parlune-cli: a.wav: Language: German\n"},
        {{QStringLiteral("--language=german")}, "de", "parlune-cli: a.wav: Language: German\n"},
        {{}, "auto", "parlune-cli: a.wav: Detected: "},
    };
    for (const auto &c : cases) {
        const Result result = run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-f"),
                                              QStringLiteral("json"), QStringLiteral("a.wav")}
                                  + c.language + modelOptions());
        EXPECT_EQ(result.status, 0) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.line))) << qPrintable(result.err);
        const auto saved = TranscriptionJson::decode(TestSupport::readFile(path(QStringLiteral("a.json"))));
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->sourceAudio.code, QString::fromUtf8(c.code));
    }
}

namespace {

// The base names of the files in a folder, each as often as it was written.
QStringList writtenBases(const QString &folder)
{
    QStringList bases;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        bases.append(name.section(u'.', 0, 0));
    return bases;
}

} // namespace

TEST_F(ParluneCliTest, workersGivenOneListShareItWithNothingDoneTwice)
{
    // What is shared is the list, not the engine's work: recordings it need not start for.
    ASSERT_TRUE(makeBlip(QStringLiteral("blip.wav")));
    QStringList all;
    QByteArray list;
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("take %1.wav").arg(i);
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("blip.wav")), path(name)));
        all.append(QStringLiteral("take %1").arg(i));
        list += name.toUtf8() + '\n';
    }
    TestSupport::writeFile(path(QStringLiteral("list.txt")), list);
    for (int workers = 1; workers <= 3; ++workers) {
        QStringList done;
        for (int worker = 1; worker <= workers; ++worker) {
            const QString out = QStringLiteral("out-%1-%2").arg(workers).arg(worker);
            // One of them reads the list from standard input.
            const bool piped = worker == workers;
            const Result result =
                run(QStringList{QStringLiteral("transcribe"), QStringLiteral("-q"), QStringLiteral("--files-from"),
                                piped ? QStringLiteral("-") : QStringLiteral("list.txt"), QStringLiteral("--shard"),
                                QStringLiteral("%1/%2").arg(worker).arg(workers), QStringLiteral("-o"), out}
                        + modelOptions(),
                    piped ? std::optional<QByteArray>(list) : std::nullopt);
            EXPECT_EQ(result.status, 0) << qPrintable(result.err);
            done += writtenBases(path(out));
        }
        done.sort();
        EXPECT_EQ(done, all) << workers << " workers";
    }
}

TEST_F(ParluneCliTest, skipExistingRewritesNothingAndResumesAnInterruptedRun)
{
    // The engine never ends b: it is at work on b until the run is stopped.
    // The others are done without it.
    ASSERT_TRUE(makeBlip(QStringLiteral("blip.wav")));
    const QString blip = path(QStringLiteral("blip.wav"));
    for (const char *name : {"a.wav", "c.wav", "d.wav"})
        ASSERT_TRUE(QFile::copy(blip, path(QString::fromLatin1(name))));
    ASSERT_TRUE(makeTone(QStringLiteral("b.wav")));
    TestSupport::writeFile(path(QStringLiteral("list.txt")), "a.wav\nb.wav\nc.wav\n");
    const QStringList arguments = QStringList{QStringLiteral("transcribe"),   QStringLiteral("--skip-existing"),
                                              QStringLiteral("-f"),           QStringLiteral("txt,json"),
                                              QStringLiteral("-o"),           QStringLiteral("out"),
                                              QStringLiteral("--files-from"), QStringLiteral("list.txt"),
                                              QStringLiteral("d.wav")}
                                  + endlessModelOptions();

    // Interrupted while b runs: the files before it (the argument,
    // then the list's first) are written, nothing after it.
    {
        RunningCli cli(environment, dir.path(), arguments);
        ASSERT_TRUE(TestSupport::waitFor([&] { return QFileInfo::exists(path(QStringLiteral("out/a.json"))); },
                                         std::chrono::seconds(60)));
        ASSERT_TRUE(cli.waitForProgress()) << cli.err().constData();
        ASSERT_TRUE(cli.signal(SIGINT));
        EXPECT_EQ(cli.waitForEnd(std::chrono::seconds(10)), 130) << cli.err().constData();
    }
    EXPECT_EQ(writtenBases(path(QStringLiteral("out"))), QString::fromLatin1("a a d d").split(u' '));
    const auto identity = [this](const QString &name) {
        const QFileInfo info(path(QStringLiteral("out/") + name));
        return std::make_pair(info.lastModified(), info.fileTime(QFileDevice::FileMetadataChangeTime));
    };
    const auto firstWritten = identity(QStringLiteral("a.json"));

    // Resumed (with b made one the engine need not end): the rest is done, the first left as it was.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("b.wav"))));
    ASSERT_TRUE(QFile::copy(blip, path(QStringLiteral("b.wav"))));
    const Result resumed = run(arguments);
    EXPECT_EQ(resumed.status, 0) << qPrintable(resumed.err);
    EXPECT_TRUE(resumed.err.contains(QStringLiteral("parlune-cli: a.wav: skipped: every output is there\n")))
        << qPrintable(resumed.err);
    EXPECT_EQ(identity(QStringLiteral("a.json")), firstWritten);
    QStringList bases = writtenBases(path(QStringLiteral("out")));
    bases.sort();
    EXPECT_EQ(bases, QString::fromLatin1("a a b b c c d d").split(u' '));

    // Run once more: nothing is rewritten. An output missing is written again.
    QHash<QString, std::pair<QDateTime, QDateTime>> before;
    for (const QString &name : QDir(path(QStringLiteral("out"))).entryList(QDir::Files))
        before.insert(name, identity(name));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("out/c.txt"))));
    const Result again = run(arguments);
    EXPECT_EQ(again.status, 0) << qPrintable(again.err);
    EXPECT_EQ(again.err.count(QStringLiteral("skipped: every output is there")), 3) << qPrintable(again.err);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!it.key().startsWith(u'c')) {
            EXPECT_EQ(identity(it.key()), it.value()) << qPrintable(it.key());
        }
    }
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("out/c.txt"))));
}

TEST_F(ParluneCliTest, wordTimestampsTimeTheTokensAndChangeNothingElse)
{
    ASSERT_TRUE(makeSpeech(QStringLiteral("a.wav"), QStringLiteral("Every word has its time.")));
    const QStringList common =
        QStringList{QStringLiteral("transcribe"), QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("-l"),
                    QStringLiteral("en"),         QStringLiteral("-t"), QStringLiteral("2"),    QStringLiteral("a.wav")}
        + modelOptions();
    ASSERT_EQ(run(common + QStringList{QStringLiteral("-o"), QStringLiteral("plain")}).status, 0);
    const Result timed =
        run(common + QStringList{QStringLiteral("-o"), QStringLiteral("timed"), QStringLiteral("--word-timestamps")});
    ASSERT_EQ(timed.status, 0) << qPrintable(timed.err);
    const auto plain = TranscriptionJson::decode(TestSupport::readFile(path(QStringLiteral("plain/a.json"))));
    const auto withTimes = TranscriptionJson::decode(TestSupport::readFile(path(QStringLiteral("timed/a.json"))));
    ASSERT_TRUE(plain && withTimes);
    ASSERT_FALSE(withTimes->segments.isEmpty());
    ASSERT_EQ(plain->segments.size(), withTimes->segments.size());
    for (qsizetype i = 0; i < plain->segments.size(); ++i) {
        const Segment &untimed = plain->segments[i];
        const Segment &segment = withTimes->segments[i];
        EXPECT_EQ(segment.text, untimed.text);
        EXPECT_EQ(segment.startTime, untimed.startTime);
        EXPECT_EQ(segment.endTime, untimed.endTime);
        ASSERT_EQ(segment.tokens.size(), untimed.tokens.size());
        std::int64_t previous = segment.startTime;
        for (qsizetype j = 0; j < segment.tokens.size(); ++j) {
            EXPECT_EQ(untimed.tokens[j].data.startTime, -1) << "off, as before";
            EXPECT_EQ(untimed.tokens[j].data.endTime, -1);
            EXPECT_EQ(segment.tokens[j].text, untimed.tokens[j].text);
            const TokenData &data = segment.tokens[j].data;
            EXPECT_GE(data.startTime, previous) << qPrintable(segment.tokens[j].text);
            EXPECT_GE(data.endTime, data.startTime);
            EXPECT_LE(data.endTime, segment.endTime);
            previous = data.endTime;
        }
    }
}

TEST_F(ParluneCliTest, maxLineLengthCutsSubtitleCuesAcrossTheirSegment)
{
    const Transcription transcription = TestSupport::transcription(
        {TestSupport::segment(0, 0, 400,
                              QStringLiteral(" A first segment that is far too long for one line of a subtitle")),
         TestSupport::segment(1, 400, 520, QStringLiteral(" Short.")),
         TestSupport::segment(2, 600, 1375, QStringLiteral(" Another rather long one, with a comma and a full stop."))},
        QStringLiteral("talk.mp4"));
    TestSupport::writeFile(path(QStringLiteral("talk.json")), TranscriptionJson::encode(transcription));
    const QStringList subtitles{QStringLiteral("srt"), QStringLiteral("vtt"), QStringLiteral("sbv")};

    // Without it, each segment is one cue, exactly as the encoders write it.
    ASSERT_EQ(run({QStringLiteral("export"), QStringLiteral("-f"), QStringLiteral("srt,vtt,sbv"), QStringLiteral("-o"),
                   QStringLiteral("whole"), QStringLiteral("talk.json")})
                  .status,
              0);
    const ExportController exporter;
    EXPECT_EQ(TestSupport::readFile(path(QStringLiteral("whole/talk.srt"))), exporter.srtText(transcription)->toUtf8());
    EXPECT_EQ(TestSupport::readFile(path(QStringLiteral("whole/talk.vtt"))), exporter.vttText(transcription)->toUtf8());
    EXPECT_EQ(TestSupport::readFile(path(QStringLiteral("whole/talk.sbv"))), exporter.sbvText(transcription)->toUtf8());

    const int maxLength = 20;
    const Result cut = run({QStringLiteral("export"), QStringLiteral("-f"), QStringLiteral("srt,vtt,sbv,txt"),
                            QStringLiteral("-o"), QStringLiteral("cut"), QStringLiteral("--max-line-length"),
                            QString::number(maxLength), QStringLiteral("talk.json")});
    ASSERT_EQ(cut.status, 0) << qPrintable(cut.err);
    EXPECT_EQ(TestSupport::readFile(path(QStringLiteral("cut/talk.txt"))),
              exporter.plainText(transcription, TextFormat::transcript).toUtf8() + '\n')
        << "only subtitles are cut";
    // The SubRip cues, read back: no line too long, and each segment covered
    // from its start to its end without a gap.
    const QStringList blocks = QString::fromUtf8(TestSupport::readFile(path(QStringLiteral("cut/talk.srt"))))
                                   .split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    QList<std::pair<QString, QString>> times;
    for (const QString &block : blocks) {
        const QStringList lines = block.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << qPrintable(block);
        EXPECT_LE(lines[2].size(), maxLength) << qPrintable(lines[2]);
        times.append(
            {lines[1].section(QStringLiteral(" --> "), 0, 0), lines[1].section(QStringLiteral(" --> "), 1, 1)});
    }
    ASSERT_GT(times.size(), 6);
    EXPECT_EQ(times.first().first, QStringLiteral("00:00:00,000"));
    EXPECT_EQ(times.last().second, QStringLiteral("00:00:13,750"));
    int segmentStarts = 0;
    for (qsizetype i = 1; i < times.size(); ++i) {
        if (times[i].first != times[i - 1].second)
            ++segmentStarts;
    }
    EXPECT_EQ(segmentStarts, 1) << "only the gap between the second and third segment";
    for (const QString &format : {QStringLiteral("vtt"), QStringLiteral("sbv")}) {
        for (const QString &line :
             QString::fromUtf8(TestSupport::readFile(path(QStringLiteral("cut/talk.") + format))).split(u'\n')) {
            if (!line.contains(QLatin1String("00:")) && line != QLatin1String("WEBVTT")) {
                EXPECT_LE(line.size(), maxLength) << qPrintable(format) << ": " << qPrintable(line);
            }
        }
    }
}

// What transcribe keeps with --library, library list names and library
// export writes again: the same json, byte for byte.
TEST_F(ParluneCliTest, theLibraryKeepsWhatTranscribeAddsForListAndExport)
{
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    const Result none = run({QStringLiteral("library"), QStringLiteral("list")});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.contains(QStringLiteral("nothing was kept yet"))) << qPrintable(none.err);

    ASSERT_TRUE(makeTone(QStringLiteral("talk.wav")));
    ASSERT_TRUE(makeTone(QStringLiteral("memo.wav")));
    QStringList transcribe = {QStringLiteral("transcribe"), QStringLiteral("--library"), QStringLiteral("-f"),
                              QStringLiteral("json"),       QStringLiteral("-o"),        path(QStringLiteral("out"))};
    transcribe += modelOptions();
    const Result made =
        run(transcribe + QStringList{path(QStringLiteral("talk.wav")), path(QStringLiteral("memo.wav"))});
    ASSERT_EQ(made.status, 0) << qPrintable(made.err);

    const Result listed = run({QStringLiteral("library"), QStringLiteral("list")});
    ASSERT_EQ(listed.status, 0) << qPrintable(listed.err);
    const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << qPrintable(listed.out);
    const QStringList first = lines.at(0).split(u'\t');
    ASSERT_EQ(first.size(), 5) << qPrintable(lines.at(0));
    EXPECT_EQ(first.at(1), QStringLiteral("done"));
    EXPECT_EQ(first.at(4), QStringLiteral("talk.wav"));
    EXPECT_EQ(lines.at(1).split(u'\t').value(4), QStringLiteral("memo.wav"));

    const QByteArray written = TestSupport::readFile(path(QStringLiteral("out/talk.json")));
    for (const QString &name : {QStringLiteral("talk"), QStringLiteral("talk.wav"), first.at(0).left(8)}) {
        SCOPED_TRACE(qPrintable(name));
        QDir(path(QStringLiteral("again"))).removeRecursively();
        const Result exported = run({QStringLiteral("library"), QStringLiteral("export"), name, QStringLiteral("-f"),
                                     QStringLiteral("json,srt"), QStringLiteral("-o"), path(QStringLiteral("again"))});
        ASSERT_EQ(exported.status, 0) << qPrintable(exported.err);
        EXPECT_EQ(TestSupport::readFile(path(QStringLiteral("again/talk.json"))), written);
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("again/talk.srt"))));
    }

    // A correction made in the application is what the export writes.
    {
        LibraryDatabase library(path(QStringLiteral("data/Parlune/library.sqlite")));
        const QUuid id = QUuid::fromString(first.at(0));
        const std::optional<Transcription> stored = library.transcription(id);
        ASSERT_TRUE(stored && !stored->segments.isEmpty());
        const TranscriptionEdits::Result edited =
            TranscriptionEdits::setText(*stored, stored->segments.first().id, QStringLiteral("Corrected words."));
        ASSERT_TRUE(library.putFinished(library.tasks().first(), *edited.transcription));
    }
    const Result corrected =
        run({QStringLiteral("library"), QStringLiteral("export"), first.at(0), QStringLiteral("-f"),
             QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-")});
    ASSERT_EQ(corrected.status, 0) << qPrintable(corrected.err);
    EXPECT_TRUE(corrected.out.startsWith(QStringLiteral("Corrected words."))) << qPrintable(corrected.out);

    const Result unknown = run({QStringLiteral("library"), QStringLiteral("export"), QStringLiteral("nothing")});
    EXPECT_EQ(unknown.status, 1);
    // A second talk.wav in the library: its name no longer says which.
    ASSERT_EQ(run(transcribe + QStringList{path(QStringLiteral("talk.wav"))}).status, 0);
    const Result ambiguous = run({QStringLiteral("library"), QStringLiteral("export"), QStringLiteral("talk")});
    EXPECT_EQ(ambiguous.status, 2);
    EXPECT_TRUE(ambiguous.err.contains(first.at(0))) << "its ids are named: " << qPrintable(ambiguous.err);
}

// A library that cannot be written does not cost the outputs: they are
// written, and the run says why the library was not.
TEST_F(ParluneCliTest, aLibraryThatCannotBeWrittenCostsNoOutput)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as nobody against a folder it may not write";
    const QString data = path(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    setMode(data, 0555);
    setMode(dir.path(), 0777);
    setMode(temp.path(), 01777);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    ASSERT_TRUE(makeTone(QStringLiteral("talk.wav")));
    const QString out = path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    setMode(out, 0777);
    QStringList arguments = {QStringLiteral("transcribe"), QStringLiteral("--library"), QStringLiteral("-o"), out};
    const Result result =
        run(arguments + modelOptions() + QStringList{path(QStringLiteral("talk.wav"))}, TestSupport::dropToNobody);
    EXPECT_EQ(result.status, 1) << qPrintable(result.err);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("out/talk.txt"))));
    EXPECT_TRUE(result.err.contains(QStringLiteral("cannot be used"))) << qPrintable(result.err);
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/Parlune")));
}

// Another user's library, readable but not writable: it is listed and
// exported from, and a run that would add to it says why it did not, with
// the file untouched.
TEST_F(ParluneCliTest, aLibraryThatMayOnlyBeReadIsListedButNeverWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as nobody against a file it may not write";
    const QString data = path(QStringLiteral("data"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    ASSERT_TRUE(makeTone(QStringLiteral("talk.wav")));
    const QStringList transcribe = QStringList{QStringLiteral("transcribe"), QStringLiteral("--library"),
                                               QStringLiteral("-o"), path(QStringLiteral("out"))}
                                   + modelOptions() + QStringList{path(QStringLiteral("talk.wav"))};
    ASSERT_EQ(run(transcribe).status, 0);
    const QString library = data + QStringLiteral("/Parlune/library.sqlite");
    setMode(library, 0644);
    setMode(dir.path(), 0777);
    setMode(temp.path(), 01777);
    setMode(path(QStringLiteral("out")), 0777);
    const QByteArray before = TestSupport::readFile(library);

    const Result listed = run({QStringLiteral("library"), QStringLiteral("list")}, TestSupport::dropToNobody);
    EXPECT_EQ(listed.status, 0) << qPrintable(listed.err);
    EXPECT_TRUE(listed.out.contains(QStringLiteral("\tdone\t"))) << qPrintable(listed.out);
    const Result added = run(transcribe, TestSupport::dropToNobody);
    EXPECT_EQ(added.status, 1) << qPrintable(added.err);
    EXPECT_TRUE(added.err.contains(QStringLiteral("read-only"))) << qPrintable(added.err);
    EXPECT_EQ(TestSupport::readFile(library), before);
    EXPECT_EQ(QDir(data + QStringLiteral("/Parlune")).entryList(QDir::Files),
              QStringList{QStringLiteral("library.sqlite")})
        << "no journal or copy left beside it";
}

// Habits from whisper-cli: -m names the model; its output flags would name
// folders here, and are refused with the format meant (a real folder of that
// name is taken as given).
TEST_F(ParluneCliTest, whisperCliHabitsAreTakenOrRefusedWithAHint)
{
    ASSERT_TRUE(makeTone(QStringLiteral("tone.wav")));
    const std::pair<QString, QString> refused[] = {
        {QStringLiteral("-osrt"), QStringLiteral("did you mean -f srt?")},
        {QStringLiteral("-otxt"), QStringLiteral("did you mean -f txt?")},
        {QStringLiteral("-ojf"), QStringLiteral("did you mean -f json?")},
    };
    for (const auto &[flag, hint] : refused) {
        SCOPED_TRACE(qPrintable(flag));
        const Result result = run(QStringList{QStringLiteral("transcribe"), flag, path(QStringLiteral("tone.wav"))});
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.err.contains(hint)) << qPrintable(result.err);
        EXPECT_FALSE(QFileInfo::exists(path(flag.mid(2))));
    }
    const Result taken = run(QStringList{
        QStringLiteral("transcribe"), QStringLiteral("-m"), TestSupport::generatedModel(), QStringLiteral("--no-vad"),
        QStringLiteral("-o"), path(QStringLiteral("srt")), path(QStringLiteral("tone.wav"))});
    EXPECT_EQ(taken.status, 0) << qPrintable(taken.err);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("srt/tone.txt")))) << "a folder named srt, as written";
}
