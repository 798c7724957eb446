#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include "library/LibraryDatabase.h"
#include "media/MediaFixtures.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

std::uint32_t killSeed()
{
    // Another seed kills at other moments: PARLUNE_KILL_SEED=N.
    bool ok = false;
    const uint seed = qEnvironmentVariable("PARLUNE_KILL_SEED").toUInt(&ok);
    return ok ? seed : 20270102u;
}

} // namespace

// The command-line tool keeps one transcription after another in the library
// and is killed at a random moment of its writes, again and again into the
// same file: the file stays sound, and every transcription it reported
// stored is there, finished.
TEST(LibraryKillTest, aKillAtAnyMomentLosesNothingThatWasStored)
{
    QTemporaryDir dir;
    // Shorter than a tick, so written at once: the run is all writes.
    const QString first = dir.filePath(QStringLiteral("blip-0.wav"));
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("sox -n -r 16000 -c 1 %1 synth 0.005 sine 300").arg(first)));
    QStringList files{first};
    for (int i = 1; i < 200; ++i) {
        files.append(dir.filePath(QStringLiteral("blip-%1.wav").arg(i)));
        ASSERT_TRUE(QFile::copy(first, files.last()));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("main.info=true"));
    const QString library = dir.filePath(QStringLiteral("data/Parlune/library.sqlite"));

    std::mt19937 random(killSeed());
    SCOPED_TRACE(testing::Message() << "PARLUNE_KILL_SEED=" << killSeed());
    QSet<QUuid> reportedStored;
    const QRegularExpression storedLine(QStringLiteral("Stored task#([0-9a-f-]{36})"));
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.setWorkingDirectory(dir.path());
        tool.start(QStringLiteral(PARLUNE_CLI),
                   QStringList{QStringLiteral("transcribe"), QStringLiteral("--library"), QStringLiteral("-o"),
                               dir.filePath(QStringLiteral("out")), QStringLiteral("--model"),
                               TestSupport::generatedModel(), QStringLiteral("--no-vad")}
                       + files);
        QByteArray log;
        ASSERT_TRUE(TestSupport::waitFor(
            [&] {
                tool.waitForReadyRead(10);
                log += tool.readAllStandardError();
                return log.contains("Stored task#") || tool.state() == QProcess::NotRunning;
            },
            60s));
        // Somewhere in the writes that follow.
        QTest::qWait(std::uniform_int_distribution<int>(0, 150)(random));
        if (TestSupport::signalChild(tool, SIGKILL)) {
            ASSERT_TRUE(tool.waitForFinished(10000));
        }
        log += tool.readAllStandardError();
        for (const QRegularExpressionMatch &match : storedLine.globalMatch(QString::fromUtf8(log)))
            reportedStored.insert(QUuid::fromString(match.captured(1)));

        LibraryDatabase check(library);
        ASSERT_EQ(check.integrityCheck(), QStringLiteral("ok"));
        ASSERT_TRUE(check.keptAsidePath().isEmpty()) << "a killed writer never leaves a damaged file";
        QSet<QUuid> finished;
        for (const TranscriptionTask &task : check.tasks()) {
            if (task.state.is(TranscriptionTask::State::Kind::done) && check.transcription(task.id))
                finished.insert(task.id);
        }
        for (const QUuid &id : std::as_const(reportedStored))
            ASSERT_TRUE(finished.contains(id)) << qPrintable(id.toString());
    }
    EXPECT_GT(reportedStored.size(), 30) << "the kills came while it wrote";
}
