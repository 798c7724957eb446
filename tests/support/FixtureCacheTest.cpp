#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/FixtureCache.h"
#include "support/TestSupport.h"

namespace {

// A cache in a folder of its own, and a "tool" that writes its output itself
// and counts its runs. The program is only named: its file is part of the key.
class FixtureCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        for (const char *folder : {"run1", "run2", "run3"})
            QDir(scratch.path()).mkpath(QLatin1String(folder));
        TestSupport::writeFile(input(), "speech");
    }

    QString path(const QString &name) const { return QDir(scratch.path()).filePath(name); }
    QString input() const { return path(QStringLiteral("input.wav")); }

    // The tool's run for a test in `folder`: "convert input.wav to out.mp3".
    bool make(const QString &folder, bool succeeds = true)
    {
        const QString output = path(folder + QStringLiteral("/out.mp3"));
        return cache.run(QStringLiteral("sh"), {QStringLiteral("-i"), input(), output}, [&] {
            ++runs;
            TestSupport::writeFile(output, "made from " + TestSupport::readFile(input()));
            return succeeds;
        });
    }
    QByteArray made(const QString &folder) const
    {
        return TestSupport::readFile(path(folder + QStringLiteral("/out.mp3")));
    }

    QTemporaryDir scratch;
    FixtureCache cache{scratch.filePath(QStringLiteral("cache"))};
    int runs = 0;
};

} // namespace

TEST_F(FixtureCacheTest, aSecondTestGetsTheFileWithoutARun)
{
    ASSERT_TRUE(make(QStringLiteral("run1")));
    ASSERT_TRUE(make(QStringLiteral("run2")));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(made(QStringLiteral("run2")), "made from speech");
}

TEST_F(FixtureCacheTest, anInputOfOtherContentIsMadeAfresh)
{
    ASSERT_TRUE(make(QStringLiteral("run1")));
    TestSupport::writeFile(input(), "music");
    ASSERT_TRUE(make(QStringLiteral("run2")));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(made(QStringLiteral("run2")), "made from music");
}

TEST_F(FixtureCacheTest, aTestThatCutsItsCopyLeavesTheKeptFileWhole)
{
    for (const char *folder : {"run1", "run2"}) {
        ASSERT_TRUE(make(QLatin1String(folder)));
        QFile copy(path(QLatin1String(folder) + QStringLiteral("/out.mp3")));
        ASSERT_TRUE(copy.resize(3));
    }
    ASSERT_TRUE(make(QStringLiteral("run3")));
    EXPECT_EQ(made(QStringLiteral("run3")), "made from speech");
}

TEST_F(FixtureCacheTest, aFailedRunIsNotKept)
{
    EXPECT_FALSE(make(QStringLiteral("run1"), false));
    ASSERT_TRUE(make(QStringLiteral("run2")));
    EXPECT_EQ(runs, 2);
}
