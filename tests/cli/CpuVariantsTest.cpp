// The engine on processors other than this one, as qemu's user-mode
// emulator runs the program: Haswell (AVX2, no AVX-512) and Nehalem (SSE4.2,
// no AVX). A build for this machine's processor alone died there with
// SIGILL as ggml started; the run-time modules choose a variant each can run.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

// The status stays -1 when the emulator does not start or does not finish in time, so it cannot
// pass for the expected 0.
struct Result {
    int status = -1;
    QString err;
};

Result runEmulated(const QString &cpu, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Temporary, configuration and runtime folders all lie in the test's own folder, so the
    // settings in the user's usual configuration folder do not affect the run.
    environment.insert(QStringLiteral("TMPDIR"), folder);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("qemu-x86_64"),
                  QStringList{QStringLiteral("-cpu"), cpu, QStringLiteral(PARLUNE_CLI)} + arguments);
    // The limit is two minutes, as emulated code runs slowly. After kill() the second wait lets
    // the process end before the QProcess is destroyed.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A process ended by a signal must not look like a success, so 128 is added, as shells do; the
    // status is then not 0 even if exitCode() is.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode(),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(CpuVariantsTest, theProgramRunsAndTranscribesOnOlderProcessors)
{
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-x86_64")).isEmpty())
        GTEST_SKIP() << "qemu-x86_64 (Debian qemu-user) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString clip = dir.filePath(QStringLiteral("tone.wav"));
    // Makes one second of a 440 Hz tone, mono, with 16000 samples of 16 bits; -n tells sox that
    // there is no input file.
    ASSERT_TRUE(TestSupport::runTool(QStringLiteral("sox"),
                                     {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                      QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                      QStringLiteral("16"), clip, QStringLiteral("synth"), QStringLiteral("1"),
                                      QStringLiteral("sine"), QStringLiteral("440")}));
    // The variant each emulated processor gets: the best it has every instruction of.
    const std::pair<const char *, const char *> processors[] = {{"Haswell", "libggml-cpu-haswell.so"},
                                                                {"Nehalem", "libggml-cpu-sse42.so"}};
    for (const auto &[cpu, variant] : processors) {
        SCOPED_TRACE(cpu);
        const QString processor = QString::fromLatin1(cpu);
        // Tried before the transcription, so that a program that cannot even start on this
        // processor is told apart from an engine that fails later.
        EXPECT_EQ(runEmulated(processor, {QStringLiteral("--version")}, dir.path()).status, 0);
        const Result run = runEmulated(processor,
                                       {QStringLiteral("-v"), QStringLiteral("transcribe"), QStringLiteral("--device"),
                                        QStringLiteral("cpu"), QStringLiteral("--no-vad"), QStringLiteral("--model"),
                                        TestSupport::generatedModel(), QStringLiteral("-f"), QStringLiteral("txt"),
                                        QStringLiteral("-o"), dir.path(), clip},
                                       dir.path());
        EXPECT_EQ(run.status, 0) << qPrintable(run.err);
        // A status of 0 alone would also be met by a lesser variant, so the module's name is
        // checked as well.
        EXPECT_TRUE(run.err.contains(QStringLiteral("Engine back ends: ") + QLatin1String(variant)))
            << qPrintable(run.err);
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("tone.txt"))));
        // Without this the second processor's check could pass on the file the first one left.
        QFile::remove(dir.filePath(QStringLiteral("tone.txt")));
    }
}
