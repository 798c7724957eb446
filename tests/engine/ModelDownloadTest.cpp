#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include "engine/ModelDownload.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

using Outcome = ModelDownload::Outcome;

namespace {

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char &byte : bytes)
        byte = char(generator.generate());
    return bytes;
}

// A model served by a local server and a folder to download it into.
class ModelDownloadTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    CatalogModel model(const QByteArray &path = "/ggml-test.bin") const
    {
        return CatalogModel{QStringLiteral("test"),
                            CatalogModel::Kind::speech,
                            QStringLiteral("ggml-test.bin"),
                            server.url(path),
                            body.size(),
                            QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()};
    }

    // Runs a download to its end.
    Outcome download(const CatalogModel &model, bool builtIn = false, QString *error = nullptr)
    {
        ModelDownload download(model, folder.path(), builtIn);
        QSignalSpy finished(&download, &ModelDownload::finished);
        download.start();
        if (finished.isEmpty() && !finished.wait(20000))
            return Outcome::interrupted;
        if (error)
            *error = download.errorText();
        EXPECT_FALSE(download.isRunning());
        return finished.first().first().value<Outcome>();
    }

    QString target() const { return folder.filePath(QStringLiteral("ggml-test.bin")); }
    QString part() const { return target() + QStringLiteral(".part"); }
    // What lies in the folder besides the model itself.
    QStringList leftovers() const
    {
        QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("ggml-test.bin"));
        return names;
    }

    const QByteArray body = randomBytes(300 * 1024);
    TestHttpServer server;
    QTemporaryDir folder;
};

} // namespace

TEST_F(ModelDownloadTest, aModelOfTheRightSizeAndChecksumTakesItsName)
{
    server.setRoute("/ggml-test.bin", {.body = body});
    ModelDownload running(model(), folder.path(), false);
    QSignalSpy progress(&running, &ModelDownload::progressChanged);
    QSignalSpy finished(&running, &ModelDownload::finished);
    running.start();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.first().first().value<Outcome>(), Outcome::succeeded) << qPrintable(running.errorText());
    EXPECT_EQ(TestSupport::readFile(target()), body);
    EXPECT_EQ(running.received(), body.size());
    EXPECT_DOUBLE_EQ(running.fraction(), 1.0);
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty()) << qPrintable(leftovers().join(u' '));
}

TEST_F(ModelDownloadTest, aWrongBodyLeavesNothingTheEngineCouldLoad)
{
    QByteArray tampered = body;
    tampered[1000] = char(tampered[1000] ^ 1);
    const struct {
        const char *what;
        TestHttpServer::Route route;
        const char *error;
    } cases[] = {
        {"another checksum", {.body = tampered}, "does not match its published checksum"},
        {"a short body", {.body = body.left(body.size() - 1)}, "offers a file of 307199 bytes"},
        {"a longer body", {.body = body + "x"}, "offers a file of 307201 bytes"},
        {"not found", {.status = 404}, "The server answered 404"},
        {"a redirect off this machine", {.redirectTo = "http://example.invalid/ggml-test.bin"}, "not allowed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.setRoute("/ggml-test.bin", c.route);
        QString error;
        EXPECT_EQ(download(model(), false, &error), Outcome::failed);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << qPrintable(error);
        EXPECT_FALSE(QFile::exists(target()));
        EXPECT_TRUE(leftovers().isEmpty()) << qPrintable(leftovers().join(u' '));
    }
}

TEST_F(ModelDownloadTest, anInterruptedDownloadResumesWhereItStopped)
{
    // The server goes away after a third of the file.
    server.setRoute("/ggml-test.bin", {.body = body, .dropAfter = 100 * 1024});
    QString error;
    EXPECT_EQ(download(model(), false, &error), Outcome::failed);
    EXPECT_TRUE(error.startsWith(QStringLiteral("The download was interrupted"))) << qPrintable(error);
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_EQ(TestSupport::readFile(part()), body.left(100 * 1024)) << "the bytes that came are kept";

    // Gone for good: nothing to connect to, and the part stays as it was.
    const QUrl gone = server.url("/ggml-test.bin");
    server.shutDown();
    CatalogModel unreachable = model();
    unreachable.url = gone;
    EXPECT_EQ(download(unreachable), Outcome::failed);
    EXPECT_EQ(QFileInfo(part()).size(), 100 * 1024);

    // Back again: the next download asks for the rest only.
    TestHttpServer back;
    back.setRoute("/ggml-test.bin", {.body = body});
    CatalogModel resumed = model();
    resumed.url = back.url("/ggml-test.bin");
    EXPECT_EQ(download(resumed), Outcome::succeeded);
    ASSERT_EQ(back.requests().size(), 1);
    EXPECT_EQ(back.requests().first().range, QByteArray("bytes=102400-"));
    EXPECT_EQ(back.bytesSent(), body.size() - 100 * 1024);
    EXPECT_EQ(TestSupport::readFile(target()), body);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ModelDownloadTest, aServerWithoutRangesSendsTheWholeFileAgain)
{
    TestSupport::writeFile(part(), body.left(5000));
    server.setRoute("/ggml-test.bin", {.body = body, .ranges = false});
    EXPECT_EQ(download(model()), Outcome::succeeded);
    EXPECT_EQ(server.requests().first().range, QByteArray("bytes=5000-"));
    EXPECT_EQ(TestSupport::readFile(target()), body);

    // A part that belongs to another file fails its checksum and goes.
    QFile::remove(target());
    TestSupport::writeFile(part(), QByteArray(1000, 'x'));
    server.setRoute("/ggml-test.bin", {.body = body});
    EXPECT_EQ(download(model()), Outcome::failed);
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_FALSE(QFile::exists(part()));
}

TEST_F(ModelDownloadTest, cancellingRemovesThePartAndInterruptingKeepsIt)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "interrupt");
        server.setRoute("/ggml-test.bin", {.body = body, .holdAfter = 64 * 1024});
        ModelDownload running(model(), folder.path(), false);
        QSignalSpy progress(&running, &ModelDownload::progressChanged);
        QSignalSpy finished(&running, &ModelDownload::finished);
        running.start();
        ASSERT_TRUE(TestSupport::waitFor([&] { return running.received() == 64 * 1024; }, std::chrono::seconds(20)));
        if (cancel)
            running.cancel();
        else
            running.interrupt();
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.first().first().value<Outcome>(), cancel ? Outcome::canceled : Outcome::interrupted);
        EXPECT_FALSE(QFile::exists(target()));
        EXPECT_EQ(QFile::exists(part()), !cancel);
        EXPECT_FALSE(QFile::exists(target() + QStringLiteral(".lock")));
        server.release();
    }
}

TEST_F(ModelDownloadTest, addressesFollowTheCatalogue)
{
    // The program's own catalogue is fetched over HTTPS only: not even a
    // connection is made otherwise.
    server.setRoute("/ggml-test.bin", {.body = body});
    QString error;
    EXPECT_EQ(download(model(), true, &error), Outcome::failed);
    EXPECT_TRUE(error.contains(QStringLiteral("HTTPS"))) << qPrintable(error);
    EXPECT_TRUE(server.requests().isEmpty());

    // Nor is a model whose checksum the catalogue does not know.
    CatalogModel unchecked = model();
    unchecked.sha256.clear();
    EXPECT_EQ(download(unchecked, false, &error), Outcome::failed);
    EXPECT_TRUE(error.contains(QStringLiteral("no checksum"))) << qPrintable(error);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());

    // A replaced one may redirect on this machine.
    server.setRoute("/moved", {.redirectTo = server.url("/ggml-test.bin").toEncoded()});
    EXPECT_EQ(download(model("/moved")), Outcome::succeeded);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(TestSupport::readFile(target()), body);
}

TEST_F(ModelDownloadTest, oneDownloadOfAModelAtATime)
{
    server.setRoute("/ggml-test.bin", {.body = body, .holdAfter = 1024});
    ModelDownload first(model(), folder.path(), false);
    QSignalSpy firstFinished(&first, &ModelDownload::finished);
    first.start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return first.received() == 1024; }, std::chrono::seconds(20)));
    QString error;
    EXPECT_EQ(download(model(), false, &error), Outcome::failed);
    EXPECT_EQ(error, QStringLiteral("Another program is downloading this model."));
    server.release();
    ASSERT_TRUE(firstFinished.wait(20000));
    EXPECT_EQ(firstFinished.first().first().value<Outcome>(), Outcome::succeeded) << qPrintable(first.errorText());
    EXPECT_EQ(TestSupport::readFile(target()), body);
}

// A redirect loop read "The server answered 100 .", Qt's time-out
// "Operation canceled", and a server that sends a byte now and then (or
// stops after a few) was waited for without end. Each ends with its reason,
// the bytes that came kept for a later try.
TEST_F(ModelDownloadTest, aLoopAStallAndATrickleEndWithTheirReason)
{
    server.setRoute("/loop", {.redirectTo = "/loop"});
    server.setRoute("/held", {.body = body, .holdAfter = 1000});
    const struct {
        const char *name;
        QByteArray path;
        int transferTimeout;
        int rateWindow;
        QString says;
    } cases[] = {
        {"a redirect loop", "/loop", 30000, 60000, QStringLiteral("the server sends it on in a loop")},
        {"nothing for the time-out", "/held", 500, 60000, QStringLiteral("the server sent nothing for 0 seconds")},
        {"too little in a window", "/held", 30000, 700, QStringLiteral("the server sent less than 60 KB in 0 seconds")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ModelDownload download(model(c.path), folder.path(), false);
        download.setTransferTimeout(c.transferTimeout);
        download.setMinimumRate(60 * 1024, c.rateWindow);
        QSignalSpy finished(&download, &ModelDownload::finished);
        download.start();
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(finished.first().first().value<Outcome>(), Outcome::failed);
        EXPECT_TRUE(download.errorText().contains(c.says)) << qPrintable(download.errorText());
        server.release();
    }
}

// A disk that fills during a download said "Unknown error" (QFile's buffer
// failing); the system's reason is given. The folder is a small tmpfs
// mounted here.
TEST_F(ModelDownloadTest, aFullDiskIsNamedAsSuch)
{
    const QString small = folder.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    if (::geteuid() != 0
        || QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                              QStringLiteral("size=64k"), QStringLiteral("tmpfs"), small})
               != 0)
        GTEST_SKIP() << "needs to mount a small tmpfs (root)";
    const auto unmount = qScopeGuard([&small] { QProcess::execute(QStringLiteral("umount"), {small}); });
    server.setRoute("/ggml-test.bin", {.body = body});
    ModelDownload download(model(), small, false);
    QSignalSpy finished(&download, &ModelDownload::finished);
    download.start();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.first().first().value<Outcome>(), Outcome::failed);
    EXPECT_TRUE(download.errorText().contains(QStringLiteral("No space left on device")))
        << qPrintable(download.errorText());
}
