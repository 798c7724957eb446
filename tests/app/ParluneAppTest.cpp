#include <QDir>
#include <QFile>
#include <QProcess>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>

#include "library/LibraryDatabase.h"
#include "media/MediaFixtures.h"
#include "model/TranscriptionJson.h"
#include "support/TestSupport.h"

namespace {

// The application as a user starts it, on the offscreen platform, with its
// own settings, temporary and model folders.
class ParluneAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("models"))));
        ASSERT_TRUE(
            QFile::link(TestSupport::generatedModel(), dir.filePath(QStringLiteral("models/ggml-base-q5_1.bin"))));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        // Where the instance socket lies without a runtime folder.
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("PARLUNE_MODELS_DIR"), dir.filePath(QStringLiteral("models")));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("main.info=true;whisper.info=true"));
    }

    void start(QProcess &process, const QStringList &arguments)
    {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(PARLUNE_APP), arguments);
    }

    // Reads the program's log until it holds the text.
    static bool waitForLog(QProcess &process, QByteArray &log, const QByteArray &text)
    {
        return TestSupport::waitFor(
                   [&] {
                       process.waitForReadyRead(50);
                       log += process.readAllStandardError();
                       return log.contains(text) || process.state() == QProcess::NotRunning;
                   },
                   std::chrono::seconds(60))
               && log.contains(text);
    }

    QString tone(const QString &name, int seconds) const
    {
        const QString path = dir.filePath(name);
        return MediaFixtures::run(QStringLiteral("sox -n -r 16000 -c 1 %1 synth %2 sine 300").arg(path).arg(seconds))
                   ? path
                   : QString();
    }

    QTemporaryDir dir;
    QTemporaryDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

} // namespace

TEST_F(ParluneAppTest, aSignalDuringARunEndsTheProgramCleanly)
{
    // A model that keeps decoding each window: the run is at work from its
    // first progress report until it is stopped.
    const QString model = dir.filePath(QStringLiteral("models/ggml-base-q5_1.bin"));
    ASSERT_TRUE(QFile::remove(model));
    ASSERT_TRUE(QFile::link(TestSupport::generatedModel(QStringLiteral("ggml-small-endless.bin")), model));
    const QString file = tone(QStringLiteral("tone.wav"), 1);
    ASSERT_FALSE(file.isEmpty());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess app;
        QByteArray log;
        start(app, {file});
        ASSERT_TRUE(waitForLog(app, log, "Progress: ")) << log.constData();
        ASSERT_TRUE(TestSupport::signalChild(app, signal));
        ASSERT_TRUE(app.waitForFinished(5000)) << "the run stopped and the program ended";
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_TRUE(MediaFixtures::entries(temp.path()).isEmpty())
            << qPrintable(MediaFixtures::entries(temp.path()).join(u' '));
    }
}

TEST_F(ParluneAppTest, aSecondStartHandsItsFileToTheFirstWindow)
{
    const QString file = tone(QStringLiteral("second.wav"), 2);
    ASSERT_FALSE(file.isEmpty());
    QProcess first;
    QByteArray log;
    start(first, {});
    ASSERT_TRUE(waitForLog(first, log, "Start monitoring")) << log.constData();

    QProcess second;
    start(second, {QStringLiteral("second.wav")});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    EXPECT_TRUE(waitForLog(first, log, "Append task#")) << "the first window lists the file: " << log.constData();

    ASSERT_TRUE(TestSupport::signalChild(first, SIGTERM));
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
}

// Two programs started at once both kept running in 9 of 20 tries: the later
// listen() replaced the first one's socket.
TEST_F(ParluneAppTest, twentySimultaneousStartsOpenOneWindow)
{
    constexpr int starts = 20;
    std::vector<std::unique_ptr<QProcess>> apps;
    for (int i = 0; i < starts; ++i) {
        apps.push_back(std::make_unique<QProcess>());
        apps.back()->setStandardErrorFile(QProcess::nullDevice());
        start(*apps.back(), {});
    }
    const auto running = [&] {
        return std::count_if(apps.begin(), apps.end(),
                             [](const auto &app) { return app->state() != QProcess::NotRunning; });
    };
    // Every later one hands over (to the window) and ends.
    EXPECT_TRUE(TestSupport::waitFor([&] { return running() <= 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(running(), 1);
    for (const auto &app : apps) {
        if (app->state() == QProcess::NotRunning) {
            EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(app->exitCode(), 0);
        } else {
            ASSERT_TRUE(TestSupport::signalChild(*app, SIGTERM));
            ASSERT_TRUE(app->waitForFinished(10000));
            EXPECT_EQ(app->exitCode(), 0);
        }
    }
}

// A stopped first instance (SIGSTOP): the later start waited, opened a window
// of its own with the file, and after SIGCONT the first added the file too.
TEST_F(ParluneAppTest, aStoppedFirstInstanceNeverLeadsToTheFileTwice)
{
    const QString file = tone(QStringLiteral("once.wav"), 1);
    const QString other = tone(QStringLiteral("other.wav"), 1);
    ASSERT_FALSE(file.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    QProcess first;
    QByteArray log;
    start(first, {});
    ASSERT_TRUE(waitForLog(first, log, "Start monitoring")) << log.constData();
    ASSERT_TRUE(TestSupport::signalChild(first, SIGSTOP));

    QProcess second;
    start(second, {QStringLiteral("once.wav")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("does not answer"));

    ASSERT_TRUE(TestSupport::signalChild(first, SIGCONT));
    // A start after it is answered; the first lists that file alone.
    QProcess third;
    start(third, {QStringLiteral("other.wav")});
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_EQ(third.exitCode(), 0);
    ASSERT_TRUE(waitForLog(first, log, "Append task#")) << log.constData();
    EXPECT_EQ(log.count("Append task#"), 1) << log.constData();

    ASSERT_TRUE(TestSupport::signalChild(first, SIGTERM));
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
}

// A signal in the first quarter second (while the model loads) killed the
// application by default, leaving its temporary folder. The signal waits,
// blocked, from before the program starts, so it comes at its first instant.
TEST_F(ParluneAppTest, aSignalAtTheFirstInstantLeavesNothingBehind)
{
    QProcess app;
    app.setChildProcessModifier([] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    });
    start(app, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(TestSupport::signalChild(app, SIGTERM));
    ASSERT_TRUE(app.waitForFinished(30000)) << "the signal ended the program";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 143);
    EXPECT_TRUE(MediaFixtures::entries(temp.path()).isEmpty())
        << qPrintable(MediaFixtures::entries(temp.path()).join(u' '));
}

TEST_F(ParluneAppTest, helpAndVersionNeedNoDisplay)
{
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        QProcess app;
        start(app, {option});
        ASSERT_TRUE(app.waitForFinished(20000));
        EXPECT_EQ(app.exitCode(), 0) << qPrintable(option) << app.readAllStandardError().constData();
        EXPECT_FALSE(app.readAllStandardOutput().isEmpty());
    }
}

// -v is verbose and -V the version, as in parlune-cli; Qt's own options reach
// Qt (the window opens on the platform named, with no display), and an
// unknown option is named whole, not letter by letter.
TEST_F(ParluneAppTest, itsOptionsAndQtsAreReadAsTheToolReadsItsOwn)
{
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    for (const QString &option : {QStringLiteral("-V"), QStringLiteral("--version"), QStringLiteral("-vV")}) {
        QProcess app;
        start(app, {option});
        ASSERT_TRUE(app.waitForFinished(20000));
        EXPECT_EQ(app.exitCode(), 0) << qPrintable(option);
        EXPECT_EQ(app.readAllStandardOutput(), QByteArrayLiteral("Parlune " PARLUNE_VERSION "\n"))
            << qPrintable(option);
    }
    const struct {
        QStringList arguments;
        const char *error;
    } mistakes[] = {
        {{QStringLiteral("-platformx"), QStringLiteral("offscreen")}, "unknown option '-platformx'"},
        {{QStringLiteral("-frobnicate")}, "unknown option '-frobnicate'"},
        {{QStringLiteral("-platform")}, "option '-platform' needs a value"},
        {{QStringLiteral("--verbose=yes")}, "option '--verbose' takes no value"},
    };
    for (const auto &mistake : mistakes) {
        QProcess app;
        start(app, mistake.arguments);
        ASSERT_TRUE(app.waitForFinished(20000));
        EXPECT_EQ(app.exitCode(), 2) << qPrintable(mistake.arguments.join(u' '));
        const QByteArray error = app.readAllStandardError();
        EXPECT_EQ(error, QByteArray("parlune: ") + mistake.error + "\nTry 'parlune --help' for more information.\n");
    }

    QProcess window;
    QByteArray log;
    start(window, {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-qwindowtitle"),
                   QStringLiteral("Parlune Test"), QStringLiteral("-v")});
    ASSERT_TRUE(waitForLog(window, log, "Start monitoring")) << log.constData();
    ASSERT_TRUE(TestSupport::signalChild(window, SIGTERM));
    ASSERT_TRUE(window.waitForFinished(10000));
    EXPECT_EQ(window.exitCode(), 0) << log.constData();
}

namespace {

// The states as the library file holds them (the next start reads them).
QHash<QString, QString> storedStates(const QString &path)
{
    QHash<QString, QString> states;
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("states"));
        raw.setDatabaseName(path);
        raw.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (raw.open()) {
            QSqlQuery query(raw);
            if (query.exec(QStringLiteral("SELECT file_name, state FROM tasks"))) {
                while (query.next())
                    states.insert(query.value(0).toString(), query.value(1).toString());
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("states"));
    return states;
}

} // namespace

// Whatever ends the program, the next start finds every task: what finished
// as it was (its json byte for byte), what failed or was cancelled as such,
// and what ran or waited as interrupted, to be transcribed again.
TEST_F(ParluneAppTest, theNextStartFindsEveryTaskInItsState)
{
    const QString model = dir.filePath(QStringLiteral("models/ggml-base-q5_1.bin"));
    ASSERT_TRUE(QFile::remove(model));
    ASSERT_TRUE(QFile::link(TestSupport::generatedModel(QStringLiteral("ggml-small-endless.bin")), model));
    // Shorter than a tick: done at once without the engine. A second's tone
    // keeps the endless model at work; the next one waits behind it.
    ASSERT_TRUE(MediaFixtures::run(
        QStringLiteral("sox -n -r 16000 -c 1 %1 synth 0.005 sine 300").arg(dir.filePath(QStringLiteral("blip.wav")))));
    const QString running = tone(QStringLiteral("running.wav"), 1);
    ASSERT_FALSE(running.isEmpty());
    ASSERT_TRUE(QFile::copy(running, dir.filePath(QStringLiteral("waiting.wav"))));
    const QString library = dir.filePath(QStringLiteral("data/Parlune/library.sqlite"));
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        QFile::remove(library);
        QFile::remove(library + QStringLiteral("-wal"));
        QFile::remove(library + QStringLiteral("-shm"));
        // Tasks an earlier run cancelled and saw fail.
        {
            LibraryDatabase earlier(library);
            for (const auto &[name, state] :
                 {std::pair(QStringLiteral("cancelled.wav"), TranscriptionTask::State::canceled()),
                  std::pair(QStringLiteral("broken.wav"),
                            TranscriptionTask::State::error(QStringLiteral("Damaged")))}) {
                TranscriptionTask task;
                task.id = QUuid::createUuid();
                task.fileURL = QUrl::fromLocalFile(dir.filePath(name));
                task.fileType = TranscriptionTask::FileType::audio(QStringLiteral("wav"));
                task.state = state;
                ASSERT_TRUE(earlier.putTask(task));
            }
        }
        QProcess app;
        QByteArray log;
        start(app, {QStringLiteral("blip.wav"), QStringLiteral("running.wav"), QStringLiteral("waiting.wav")});
        const QHash<QString, QString> wanted = {{QStringLiteral("cancelled.wav"), QStringLiteral("canceled")},
                                                {QStringLiteral("blip.wav"), QStringLiteral("done")},
                                                {QStringLiteral("broken.wav"), QStringLiteral("error")},
                                                {QStringLiteral("running.wav"), QStringLiteral("running")},
                                                {QStringLiteral("waiting.wav"), QStringLiteral("queued")}};
        ASSERT_TRUE(TestSupport::waitFor([&] { return storedStates(library) == wanted; }, std::chrono::seconds(60)))
            << "stored while it runs: " << qPrintable(QStringList(storedStates(library).values()).join(u' '))
            << qPrintable(QStringList(storedStates(library).keys()).join(u' '));
        QUuid blip;
        QByteArray json;
        {
            LibraryDatabase reading(library);
            for (const TranscriptionTask &task : reading.tasks()) {
                if (task.fileName() == QLatin1String("blip.wav"))
                    blip = task.id;
            }
            const std::optional<Transcription> transcription = reading.transcription(blip);
            ASSERT_TRUE(transcription.has_value());
            json = TranscriptionJson::encode(*transcription);
        }
        ASSERT_TRUE(TestSupport::signalChild(app, signal));
        ASSERT_TRUE(app.waitForFinished(10000));

        LibraryDatabase after(library);
        EXPECT_EQ(after.integrityCheck(), QStringLiteral("ok"));
        QHash<QString, TranscriptionTask> tasks;
        for (const TranscriptionTask &task : after.tasks())
            tasks.insert(task.fileName(), task);
        ASSERT_EQ(tasks.size(), 5);
        EXPECT_TRUE(tasks[QStringLiteral("cancelled.wav")].state.is(TranscriptionTask::State::Kind::canceled));
        EXPECT_TRUE(tasks[QStringLiteral("blip.wav")].state.is(TranscriptionTask::State::Kind::done));
        EXPECT_TRUE(tasks[QStringLiteral("broken.wav")].state.is(TranscriptionTask::State::Kind::error));
        for (const QString &name : {QStringLiteral("running.wav"), QStringLiteral("waiting.wav")}) {
            EXPECT_TRUE(tasks[name].state.is(TranscriptionTask::State::Kind::notStarted)) << qPrintable(name);
            EXPECT_TRUE(tasks[name].interrupted) << qPrintable(name);
        }
        const std::optional<Transcription> kept = after.transcription(blip);
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(TranscriptionJson::encode(*kept), json);
        EXPECT_TRUE(MediaFixtures::entries(temp.path()).isEmpty() || signal == SIGKILL)
            << qPrintable(MediaFixtures::entries(temp.path()).join(u' '));
    }
}
