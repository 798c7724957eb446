#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SingleInstance.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

constexpr uid_t otherUser = 65534; // nobody

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(runtime.filePath(QStringLiteral("tmp"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(runtime.filePath(QStringLiteral("cache"))));
        ASSERT_TRUE(QDir().mkpath(runtime.filePath(QStringLiteral("tmp"))));
    }

    QString cacheFolder() const { return runtime.filePath(QStringLiteral("cache/parlune-instance")); }
    QString tempFolder() const { return runtime.filePath(QStringLiteral("tmp/.parlune-instance-%1").arg(::geteuid())); }

    QTemporaryDir runtime;
};

// A later program's claim runs beside this thread's event loop, as it would
// in another process.
std::future<SingleInstance::Claim> claimLater(const QList<QUrl> &files)
{
    return std::async(std::launch::async, [files] {
        SingleInstance later;
        return later.claim(files);
    });
}

// Holds the instance lock as a first instance would, without answering.
class HeldLock {
public:
    explicit HeldLock(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder + QStringLiteral("/lock")).constData(), O_RDWR | O_CREAT, 0600))
    {
        m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

} // namespace

TEST_F(SingleInstanceTest, aLaterInstanceHandsItsFilesToTheFirst)
{
    SingleInstance first;
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::first);
    QSignalSpy activated(&first, &SingleInstance::activated);

    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/media/a talk.mp3")),
                            QUrl::fromEncoded("file:///media/bad%FF.wav")};
    std::future<SingleInstance::Claim> handedOver = claimLater(files);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !activated.isEmpty(); }, 15s));
    EXPECT_EQ(handedOver.get(), SingleInstance::Claim::handedOver);
    EXPECT_EQ(activated.first().first().value<QList<QUrl>>(), files) << "in order, bytes kept";

    std::future<SingleInstance::Claim> none = claimLater({});
    ASSERT_TRUE(TestSupport::waitFor([&] { return activated.size() == 2; }, 15s));
    EXPECT_EQ(none.get(), SingleInstance::Claim::handedOver) << "a start without files only brings the window forward";
    EXPECT_TRUE(activated.last().first().value<QList<QUrl>>().isEmpty());
}

TEST_F(SingleInstanceTest, theSocketLiesInAFolderOnlyTheUserMayEnter)
{
    SingleInstance first;
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::first);
    EXPECT_EQ(SingleInstance::privateFolder(), cacheFolder());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(cacheFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_TRUE(QFileInfo::exists(SingleInstance::socketPath(cacheFolder())));

    // The runtime folder, where there is one, holds it instead.
    const QString runtimeFolder = runtime.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtimeFolder));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
    EXPECT_EQ(SingleInstance::privateFolder(), runtimeFolder + QStringLiteral("/parlune"));
}

// Another user who makes the folder first (in a shared temporary folder)
// could listen there and receive the names: such a folder is passed over,
// and with none of the user's own the program runs on its own.
TEST_F(SingleInstanceTest, aFolderThatIsNotTheUsersOwnIsNeverUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder another user owns needs root";
    ASSERT_TRUE(QDir().mkpath(cacheFolder()));
    ASSERT_EQ(::chown(QFile::encodeName(cacheFolder()).constData(), otherUser, otherUser), 0);
    EXPECT_EQ(SingleInstance::privateFolder(), tempFolder());

    ASSERT_TRUE(QDir().mkpath(tempFolder()));
    ASSERT_EQ(::chown(QFile::encodeName(tempFolder()).constData(), otherUser, otherUser), 0);
    EXPECT_EQ(SingleInstance::privateFolder(), std::nullopt);
    SingleInstance alone;
    EXPECT_EQ(alone.claim({QUrl::fromLocalFile(QStringLiteral("/home/user/Private call.wav"))}),
              SingleInstance::Claim::alone);

    // A link to a folder is not a folder of the user's.
    ASSERT_TRUE(QDir(tempFolder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(runtime.filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(runtime.filePath(QStringLiteral("elsewhere")), tempFolder()));
    EXPECT_EQ(SingleInstance::privateFolder(), std::nullopt);
}

// A listener of another user (nobody, under setpriv) behind the socket's
// name: the later program sees its credentials and sends it nothing.
TEST_F(SingleInstanceTest, aListenerOfAnotherUserGetsNothing)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()
        || !QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "needs root, setpriv and python3 to listen as another user";
    const std::optional<QString> folder = SingleInstance::privateFolder();
    ASSERT_TRUE(folder);
    const QString squatterFolder = runtime.filePath(QStringLiteral("squatter"));
    ASSERT_TRUE(QDir().mkpath(squatterFolder));
    ASSERT_EQ(::chown(QFile::encodeName(squatterFolder).constData(), otherUser, otherUser), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    const QString squatterSocket = squatterFolder + QStringLiteral("/socket");
    const QString received = squatterFolder + QStringLiteral("/received");
    // Greets as the first instance does and keeps whatever comes.
    const QString script =
        QStringLiteral("import socket,sys\n"
                       "s=socket.socket(socket.AF_UNIX);s.bind(sys.argv[1]);s.listen(5);print('listening',flush=True)\n"
                       "c,_=s.accept();c.sendall(b'ready\\n');c.settimeout(5)\n"
                       "data=b''\n"
                       "try:\n"
                       "    while True:\n"
                       "        b=c.recv(65536)\n"
                       "        if not b: break\n"
                       "        data+=b\n"
                       "except Exception: pass\n"
                       "open(sys.argv[2],'wb').write(data)\n");
    QProcess squatter;
    squatter.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                    QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), script, squatterSocket, received});
    ASSERT_TRUE(squatter.waitForReadyRead(20000)) << squatter.readAllStandardError().constData();
    // The other user's socket, under the user's own socket's name.
    ASSERT_EQ(::link(QFile::encodeName(squatterSocket).constData(),
                     QFile::encodeName(SingleInstance::socketPath(*folder)).constData()),
              0);
    const HeldLock lock(*folder);
    ASSERT_TRUE(lock.held());

    SingleInstance later;
    EXPECT_EQ(later.claim({QUrl::fromLocalFile(QStringLiteral("/home/user/Private call.wav"))}),
              SingleInstance::Claim::unanswered);
    ASSERT_TRUE(squatter.waitForFinished(20000));
    EXPECT_EQ(TestSupport::readFile(received), QByteArray()) << "not a byte sent";
}

// A first instance that holds the lock but does not answer (stopped, busy):
// nothing is sent that it could add later, once this program has given up.
TEST_F(SingleInstanceTest, aFirstInstanceThatDoesNotAnswerGetsNoFilesLate)
{
    const std::optional<QString> folder = SingleInstance::privateFolder();
    ASSERT_TRUE(folder);
    const HeldLock lock(*folder);
    ASSERT_TRUE(lock.held());
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(SingleInstance::socketPath(*folder)));
    std::future<SingleInstance::Claim> later = claimLater({QUrl::fromLocalFile(QStringLiteral("/media/a.mp3"))});
    ASSERT_TRUE(TestSupport::waitFor([&] { return silent.hasPendingConnections(); }, 15s));
    QLocalSocket *connection = silent.nextPendingConnection();
    ASSERT_EQ(later.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(later.get(), SingleInstance::Claim::unanswered);
    // The stopped instance resumes and reads: the files never came.
    EXPECT_EQ(connection->readAll(), QByteArray());
}

TEST_F(SingleInstanceTest, withNobodyHoldingTheLockTheFirstStartTakesOverWhatWasLeft)
{
    const std::optional<QString> folder = SingleInstance::privateFolder();
    ASSERT_TRUE(folder);
    // What a program that was killed leaves at the socket's place does not stand in the way.
    TestSupport::writeFile(SingleInstance::socketPath(*folder), "stale");
    SingleInstance alone;
    EXPECT_EQ(alone.claim({QUrl::fromLocalFile(QStringLiteral("/media/a.mp3"))}), SingleInstance::Claim::first);
}

// The message is read as it comes, each byte once, and bounded.
TEST_F(SingleInstanceTest, aMessageComesInPiecesAndAnEndlessOneIsDropped)
{
    SingleInstance first;
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::first);
    QSignalSpy activated(&first, &SingleInstance::activated);
    const QString socketPath = SingleInstance::socketPath(*SingleInstance::privateFolder());

    const auto send = [&](const QList<QByteArray> &pieces) {
        return std::async(std::launch::async, [socketPath, pieces] {
            QLocalSocket socket;
            socket.connectToServer(socketPath);
            if (!socket.waitForConnected(5000) || !socket.waitForReadyRead(5000))
                return QByteArray();
            socket.readAll();
            for (const QByteArray &piece : pieces) {
                socket.write(piece);
                if (!socket.waitForBytesWritten(5000))
                    break;
            }
            socket.waitForReadyRead(5000);
            return socket.readAll();
        });
    };
    auto pieces = send({"file:///media/a", ".mp3\n", "\n"});
    ASSERT_TRUE(TestSupport::waitFor([&] { return activated.size() == 1; }, 15s));
    EXPECT_EQ(pieces.get(), QByteArray("ok"));
    EXPECT_EQ(activated.first().first().value<QList<QUrl>>(),
              QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/media/a.mp3"))});

    const QByteArray line = "file:///media/" + QByteArray(4000, 'x') + ".mp3\n";
    QList<QByteArray> endless;
    for (qsizetype sent = 0; sent <= SingleInstance::maximumMessageBytes; sent += 256 * line.size())
        endless.append(line.repeated(256));
    auto dropped = send(endless);
    // The first instance reads on this thread's event loop.
    ASSERT_TRUE(TestSupport::waitFor([&] { return dropped.wait_for(0s) == std::future_status::ready; }, 60s));
    EXPECT_EQ(dropped.get(), QByteArray());
    EXPECT_EQ(activated.size(), 1);
}
