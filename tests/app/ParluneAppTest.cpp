#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include "media/MediaFixtures.h"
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
