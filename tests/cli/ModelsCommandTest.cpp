#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &byte : bytes)
        byte = char(generator.generate());
    return bytes;
}

// parlune-cli run with a catalogue served on this machine and a data folder
// of its own; the server answers while the program runs.
class ModelsCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        for (const TestCatalogEntry &entry : entries)
            server.setRoute("/" + entry.file.toUtf8(), {.body = entry.body});
        TestSupport::writeFile(path(QStringLiteral("catalog.json")), testCatalogJson(server, entries));
        environment.insert(QStringLiteral("TMPDIR"), dir.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("PARLUNE_MODELS_DIR"), path(QStringLiteral("no-models")));
        environment.insert(QStringLiteral("PARLUNE_MODEL_CATALOG"), path(QStringLiteral("catalog.json")));
    }

    Result run(const QStringList &arguments, const QString &program = QStringLiteral(PARLUNE_CLI))
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(program, arguments);
        // The event loop runs meanwhile: the server lives on this thread.
        EXPECT_TRUE(
            TestSupport::waitFor([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString downloaded(const QString &file) const { return path(QStringLiteral("data/Parlune/models/") + file); }

    QTemporaryDir dir;
    TestHttpServer server;
    const QList<TestCatalogEntry> entries{
        {QStringLiteral("base-q5_1"), QStringLiteral("speech"), QStringLiteral("ggml-base-q5_1.bin"),
         randomBytes(200 * 1024, 1)},
        {QStringLiteral("tiny"), QStringLiteral("speech"), QStringLiteral("ggml-tiny.bin"), randomBytes(3000, 2)},
        {QStringLiteral("silero-v5.1.2"), QStringLiteral("vad"), QStringLiteral("ggml-silero-v5.1.2.bin"),
         randomBytes(900, 3)},
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

} // namespace

TEST_F(ModelsCommandTest, listsTheCatalogueAndDownloadsByName)
{
    Result result = run({QStringLiteral("models")});
    EXPECT_EQ(result.status, 0) << qPrintable(result.err);
    EXPECT_EQ(result.out, QStringLiteral("base-q5_1\t200 kB\tnot installed\n"
                                         "tiny\t2.9 kB\tnot installed\n"
                                         "silero-v5.1.2\t900 bytes\tnot installed\n"));

    // The voice-activity model comes with the first speech model.
    result = run({QStringLiteral("models"), QStringLiteral("download"), QStringLiteral("tiny")});
    EXPECT_EQ(result.status, 0) << qPrintable(result.err);
    EXPECT_EQ(TestSupport::readFile(downloaded(QStringLiteral("ggml-tiny.bin"))), entries[1].body);
    EXPECT_EQ(TestSupport::readFile(downloaded(QStringLiteral("ggml-silero-v5.1.2.bin"))), entries[2].body);
    EXPECT_TRUE(result.out.contains(QStringLiteral("tiny\t") + downloaded(QStringLiteral("ggml-tiny.bin"))))
        << qPrintable(result.out);
    result = run({QStringLiteral("models")});
    EXPECT_TRUE(result.out.contains(QStringLiteral("tiny\t2.9 kB\t") + downloaded(QStringLiteral("ggml-tiny.bin"))))
        << qPrintable(result.out);

    // A download that fails says why, leaves nothing and fails the command.
    server.setRoute("/ggml-base-q5_1.bin", {.body = entries[0].body.left(1000)});
    result = run({QStringLiteral("models"), QStringLiteral("download"), QStringLiteral("base-q5_1")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("base-q5_1"))) << qPrintable(result.err);
    EXPECT_FALSE(QFile::exists(downloaded(QStringLiteral("ggml-base-q5_1.bin"))));
    EXPECT_FALSE(QFile::exists(downloaded(QStringLiteral("ggml-base-q5_1.bin.part"))));
}

TEST_F(ModelsCommandTest, aModelIsNamedByCatalogueNameOrPath)
{
    const struct {
        QStringList arguments;
        int status;
        const char *error;
    } cases[] = {
        {{QStringLiteral("models"), QStringLiteral("download"), QStringLiteral("huge")}, 2, "unknown model \"huge\""},
        {{QStringLiteral("models"), QStringLiteral("download")}, 2, "at least one model name"},
        {{QStringLiteral("models"), QStringLiteral("remove")}, 2, "unknown models command"},
        {{QStringLiteral("transcribe"), QStringLiteral("--model"), QStringLiteral("huge"), QStringLiteral("a.wav")},
         2,
         "unknown model \"huge\""},
        {{QStringLiteral("transcribe"), QStringLiteral("--model"), QStringLiteral("gone/x.bin"),
          QStringLiteral("a.wav")},
         2,
         "no model file \"gone/x.bin\""},
        // A catalogue name that is not installed says how to get it.
        {{QStringLiteral("transcribe"), QStringLiteral("--model"), QStringLiteral("tiny"), QStringLiteral("a.wav")},
         1,
         "The transcription model ggml-tiny.bin is not installed. Download it with: parlune-cli models download tiny"},
    };
    for (const auto &c : cases) {
        const Result result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << qPrintable(c.arguments.join(u' '));
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.error))) << qPrintable(result.err);
    }
}

// An install tree moved after `cmake --install` still finds its data: the
// models in its share/parlune/models, its DefaultSettings.plist and the
// engine's modules in its lib/parlune.
TEST_F(ModelsCommandTest, aMovedInstallFindsItsModelsAndDefaults)
{
    const QString staged = path(QStringLiteral("staged"));
    ASSERT_TRUE(
        TestSupport::runTool(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(PARLUNE_BUILD_DIR),
                                                       QStringLiteral("--prefix"), staged}));
    const QString moved = path(QStringLiteral("elsewhere/parlune"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QDir().rename(staged, moved));
    const QString share = moved + QStringLiteral("/share/parlune");
    const QString installedCli = moved + QStringLiteral("/bin/parlune-cli");
    ASSERT_TRUE(QFileInfo(installedCli).isExecutable());
    ASSERT_TRUE(QFile::exists(share + QStringLiteral("/DefaultSettings.plist")));

    // The defaults of this tree name another model; it lies in the tree.
    QByteArray defaults = TestSupport::readFile(share + QStringLiteral("/DefaultSettings.plist"));
    ASSERT_TRUE(defaults.contains("<string>base-q5_1</string>"));
    defaults.replace("<string>base-q5_1</string>", "<string>tiny</string>");
    QFile::remove(share + QStringLiteral("/DefaultSettings.plist"));
    TestSupport::writeFile(share + QStringLiteral("/DefaultSettings.plist"), defaults);
    environment.remove(QStringLiteral("PARLUNE_MODELS_DIR"));

    // Not there yet: the message names the model the tree's defaults chose.
    TestSupport::writeFile(path(QStringLiteral("a.wav")), "RIFF");
    Result result = run({QStringLiteral("transcribe"), QStringLiteral("a.wav")}, installedCli);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("ggml-tiny.bin is not installed"))) << qPrintable(result.err);

    TestSupport::writeFile(share + QStringLiteral("/models/ggml-tiny.bin"), entries[1].body);
    result = run({QStringLiteral("models")}, installedCli);
    EXPECT_EQ(result.status, 0) << qPrintable(result.err);
    EXPECT_TRUE(result.out.contains(QStringLiteral("tiny\t2.9 kB\t") + share + QStringLiteral("/models/ggml-tiny.bin")))
        << qPrintable(result.out);

    // The engine's libraries and back-end modules came along in lib/parlune.
    EXPECT_TRUE(QFile::exists(moved + QStringLiteral("/lib/parlune/libwhisper.so.1")));
    result = run({QStringLiteral("-v"), QStringLiteral("devices")}, installedCli);
    EXPECT_EQ(result.status, 0) << qPrintable(result.err);
    EXPECT_TRUE(result.out.startsWith(QStringLiteral("CPU\tCPU\t"))) << qPrintable(result.out);
    EXPECT_TRUE(result.err.contains(QStringLiteral("Engine back ends: libggml-cpu"))) << qPrintable(result.err);
}
