#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <iterator>

#include "model/NativePath.h"

namespace {

class NativePathTest : public testing::Test {
protected:
    QByteArray path(const QByteArray &name) const { return QFile::encodeName(dir.path()) + '/' + name; }

    // Through the system: some names cannot be spelled as a QString.
    void touch(const QByteArray &name) const
    {
        const int fd = ::open(path(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    void TearDown() override
    {
        for (const QByteArray &name : {QByteArray("bad\xff.wav"), QByteArray("bad\xfe.wav"), QByteArray("caf\xe9.wav")})
            ::unlink(path(name).constData());
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(NativePathTest, urlsCarryEveryByteOfAPath)
{
    const QByteArray paths[] = {"/tmp/bad\xff name%41.wav", "/tmp/caf\xc3\xa9 #1?.mp3", "/a/\xe9\xff/\x01\x7f.ogg",
                                "/x.wav"};
    for (const QByteArray &bytes : paths) {
        const QUrl url = NativePath::toUrl(bytes);
        EXPECT_TRUE(url.isLocalFile()) << url.toEncoded().constData();
        EXPECT_EQ(NativePath::fromUrl(url), bytes) << url.toEncoded().constData();
        // A URL survives the text form QML and settings hand around.
        EXPECT_EQ(NativePath::fromUrl(QUrl(url.toString(QUrl::FullyEncoded))), bytes);
    }
    // Names Qt can spell give the URL Qt itself makes, and people read them as written.
    EXPECT_EQ(NativePath::toUrl(QFile::encodeName(QStringLiteral("/tmp/café #1.mp3"))),
              QUrl::fromLocalFile(QStringLiteral("/tmp/café #1.mp3")));
    EXPECT_EQ(NativePath::toUrl("/tmp/bad\xff.wav").fileName(), QStringLiteral("bad\uFFFD.wav"));
    EXPECT_EQ(NativePath::display("/tmp/caf\xe9.wav"), QStringLiteral("/tmp/caf\uFFFD.wav"));
    EXPECT_TRUE(NativePath::fromUrl(QUrl(QStringLiteral("https://example.org/a.mp3"))).isEmpty());
}

TEST_F(NativePathTest, aNameQtCouldNotReadIsFoundAgainByItsBytes)
{
    touch("caf\xe9.wav");
    ASSERT_TRUE(NativePath::isFile(path("caf\xe9.wav")));
    // What a file dialog or a drop hands over: Qt's reading of the name.
    const QUrl lossy = QUrl::fromLocalFile(QFile::decodeName(path("caf\xe9.wav")));
    EXPECT_FALSE(QFile::exists(lossy.toLocalFile()));
    EXPECT_EQ(NativePath::fromUrl(lossy), path("caf\xe9.wav"));

    // Two names that read the same cannot be told apart: neither is guessed.
    touch("bad\xff.wav");
    touch("bad\xfe.wav");
    const QUrl ambiguous = QUrl::fromLocalFile(QFile::decodeName(path("bad\xff.wav")));
    EXPECT_FALSE(NativePath::isFile(NativePath::fromUrl(ambiguous)));
    // A file whose name really holds the replacement character is itself.
    touch("bad\xef\xbf\xbd.wav");
    EXPECT_EQ(NativePath::fromUrl(ambiguous), path("bad\xef\xbf\xbd.wav"));
    ::unlink(path("bad\xef\xbf\xbd.wav").constData());
}

TEST_F(NativePathTest, argumentsKeepTheirBytes)
{
    const char *argv[] = {"parlune-cli", "transcribe", "-o", "out", "bad\xff.wav", "--", "-x.mp3", "caf\xe9.wav"};
    const int argc = int(std::size(argv));
    QStringList decoded;
    for (const char *argument : argv)
        decoded.append(QFile::decodeName(argument));
    // What an option parser keeps of the decoded arguments: the files.
    const QStringList parsed{decoded[4], decoded[6], decoded[7]};
    EXPECT_EQ(NativePath::arguments(argc, argv, parsed), (QList<QByteArray>{"bad\xff.wav", "-x.mp3", "caf\xe9.wav"}));

    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    touch("caf\xe9.wav");
    const QUrl relative = NativePath::urlFromArgument("caf\xe9.wav");
    const QUrl dotted = NativePath::urlFromArgument("./caf\xe9.wav");
    const QUrl bare = NativePath::toUrl("caf\xe9.wav");
    QDir::setCurrent(previous);
    EXPECT_EQ(NativePath::fromUrl(relative), path("caf\xe9.wav"));
    EXPECT_EQ(NativePath::fromUrl(dotted), path("caf\xe9.wav"));
    EXPECT_EQ(NativePath::fromUrl(bare), path("caf\xe9.wav"));
    EXPECT_EQ(NativePath::fromUrl(NativePath::urlFromArgument("file:///tmp/caf%E9.wav")),
              QByteArray("/tmp/caf\xe9.wav"));
    EXPECT_EQ(NativePath::fromUrl(NativePath::urlFromArgument("/tmp/a%41.wav")), QByteArray("/tmp/a%41.wav"));
}
