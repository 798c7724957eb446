#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/FileWriter.h"
#include "support/TestSupport.h"

namespace {

QStringList entries(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs `write` in a child process set up by `prepare` and returns the error
// text it got ("" for success); the parent's limits and identity stay as they are.
QString writeInChild(const std::function<void()> &prepare, const QString &path, const QByteArray &content)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        prepare();
        const std::optional<QString> error = FileWriter::write(path, content);
        const QByteArray text = error ? error->toUtf8() : QByteArray();
        [[maybe_unused]] const ssize_t written = ::write(channel[1], text.constData(), size_t(text.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writing process died: " << status;
    return QString::fromUtf8(text);
}

} // namespace

TEST(FileWriterTest, aFailedWriteLeavesTheEarlierFileAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString earlierFile = dir.filePath(QStringLiteral("talk.txt"));
    const QByteArray earlier = "the earlier transcript\n";
    const QByteArray large(64 * 1024, 'x');
    const QString longName = dir.filePath(QString(FileWriter::maximumNameLength(dir.path()) + 1, u'n'));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.txt")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("readonly")));
    const QString readOnlyFile = dir.filePath(QStringLiteral("readonly/talk.txt"));
    TestSupport::writeFile(readOnlyFile, earlier);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("readonly"))).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.txt"));
    TestSupport::writeFile(elsewhere, earlier);
    const QString link = dir.filePath(QStringLiteral("planted.txt"));
    ASSERT_TRUE(QFile::link(elsewhere, link));

    const struct {
        const char *name;
        std::function<void()> prepare;
        QString path;
        QByteArray content;
        QString reason;
    } cases[] = {
        {"size limit, content above the limit", TestSupport::limitFileSize, earlierFile, large,
         QStringLiteral("too large")},
        {"size limit, small content", TestSupport::limitFileSize, earlierFile, QByteArray(5000, 'y'),
         QStringLiteral("too large")},
        {"read-only folder", TestSupport::dropToNobody, readOnlyFile, "new", QStringLiteral("Permission denied")},
        {"over-long name", [] {}, longName, "new", QStringLiteral("too long")},
        {"a folder in the way", [] {}, dir.filePath(QStringLiteral("folder.txt")), "new", QStringLiteral("regular")},
        {"a planted symbolic link", [] {}, link, "new", QStringLiteral("symbolic link")},
    };
    for (const auto &c : cases) {
        TestSupport::writeFile(earlierFile, earlier);
        const QString error = writeInChild(c.prepare, c.path, c.content);
        EXPECT_TRUE(error.startsWith(QStringLiteral("Could not write “%1”: ").arg(c.path)))
            << c.name << ": " << qPrintable(error);
        EXPECT_TRUE(error.contains(c.reason, Qt::CaseInsensitive)) << c.name << ": " << qPrintable(error);
        EXPECT_EQ(TestSupport::readFile(earlierFile), earlier) << c.name;
        EXPECT_EQ(TestSupport::readFile(readOnlyFile), earlier) << c.name;
        EXPECT_EQ(TestSupport::readFile(elsewhere), earlier) << c.name;
        EXPECT_EQ(entries(dir.path()),
                  QStringList({QStringLiteral("elsewhere.txt"), QStringLiteral("folder.txt"),
                               QStringLiteral("planted.txt"), QStringLiteral("readonly"), QStringLiteral("talk.txt")}))
            << c.name << ": no partial file stays";
    }
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("readonly"))).constData(), 0755);
}

TEST(FileWriterTest, aWriteReplacesWholeAndKeepsTheModeItIsAsked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("notes.csv"));
    TestSupport::writeFile(path, "a much longer earlier content\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_FALSE(FileWriter::write(path, "new").has_value());
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("new"));
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the earlier file's mode stays";

    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    ASSERT_FALSE(FileWriter::write(secret, "private", FileWriter::Access::private_).has_value());
    ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(entries(dir.path()), QStringList({QStringLiteral("notes.csv"), QStringLiteral("secret.txt")}));
}

TEST(FileWriterTest, aFolderProblemIsFoundBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(FileWriter::folderProblem(dir.path()).has_value());
    EXPECT_TRUE(FileWriter::folderProblem(dir.filePath(QStringLiteral("missing"))).has_value());
    TestSupport::writeFile(dir.filePath(QStringLiteral("file")), "x");
    EXPECT_TRUE(FileWriter::folderProblem(dir.filePath(QStringLiteral("file"))).has_value());
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("file")}) << "the probe is removed";
}

// A writer killed mid-write (here by SIGXFSZ, past a file size limit) left
// its ".part" file in the output folder for good. The next write there
// removes it, and no part file of a writer still alive.
TEST(FileWriterTest, thePartFileOfAKilledWriterGoesWithTheNextWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        FileWriter::write(dir.filePath(QStringLiteral("talk.txt")), QByteArray(1 << 20, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was to be killed";
    const QStringList left = entries(dir.path());
    ASSERT_EQ(left.size(), 1) << qPrintable(left.join(u' '));
    EXPECT_TRUE(left.first().startsWith(QStringLiteral(".parlune-%1-").arg(child))) << qPrintable(left.first());
    EXPECT_TRUE(left.first().endsWith(QStringLiteral(".part")));

    // Part files of living writers (this process's parent, say) and other files stay.
    const QStringList kept{QStringLiteral(".parlune-%1-abc.part").arg(::getppid()), QStringLiteral("notes.part"),
                           QStringLiteral(".parlune-old.part")};
    for (const QString &name : kept)
        TestSupport::writeFile(dir.filePath(name), "kept");
    EXPECT_EQ(FileWriter::write(dir.filePath(QStringLiteral("other.txt")), "new"), std::nullopt);
    QStringList expected = kept + QStringList{QStringLiteral("other.txt")};
    expected.sort();
    EXPECT_EQ(entries(dir.path()), expected);
}
