#include <gtest/gtest.h>

#include "cli/CommandLine.h"

namespace {

CommandLine makeLine()
{
    return CommandLine({{QStringLiteral("help"), u'h'},
                        {QStringLiteral("version"), u'V'},
                        {QStringLiteral("quiet"), u'q'},
                        {QStringLiteral("verbose"), u'v'},
                        {QStringLiteral("output"), u'o', true},
                        {QStringLiteral("language"), u'l', true},
                        {QStringLiteral("no-vad"), QChar()},
                        {QStringLiteral("shard"), QChar(), true}});
}

QList<QByteArray> words(const char *line)
{
    QList<QByteArray> result;
    for (const QByteArray &word : QByteArray(line).split(' ')) {
        if (!word.isEmpty())
            result.append(word);
    }
    return result;
}

} // namespace

TEST(CommandLineTest, readsOptionsTheGnuWay)
{
    const struct {
        const char *arguments;
        const char *language; // nullptr: not set
        const char *output;
        bool quiet, verbose, noVad;
        QList<QByteArray> positional;
    } cases[] = {
        {"a.wav -l de -o out", "de", "out", false, false, false, {"a.wav"}},
        {"-lde -oout a.wav b.wav", "de", "out", false, false, false, {"a.wav", "b.wav"}},
        {"--language=de --output out a.wav", "de", "out", false, false, false, {"a.wav"}},
        {"-qv -o - -", nullptr, "-", true, true, false, {"-"}},
        {"-qlde a.wav", "de", nullptr, true, false, false, {"a.wav"}},
        {"--no-vad -- -l -h --version", nullptr, nullptr, false, false, true, {"-l", "-h", "--version"}},
        {"--language= a.wav", "", nullptr, false, false, false, {"a.wav"}},
        {"-l -q a.wav", "-q", nullptr, false, false, false, {"a.wav"}},
    };
    for (const auto &c : cases) {
        CommandLine line = makeLine();
        ASSERT_TRUE(line.parse(words(c.arguments))) << c.arguments << ": " << qPrintable(line.error());
        EXPECT_EQ(line.isSet(QStringLiteral("language")), c.language != nullptr) << c.arguments;
        EXPECT_EQ(line.bytes(QStringLiteral("language")), QByteArray(c.language ? c.language : "")) << c.arguments;
        EXPECT_EQ(line.isSet(QStringLiteral("output")), c.output != nullptr) << c.arguments;
        EXPECT_EQ(line.bytes(QStringLiteral("output")), QByteArray(c.output ? c.output : "")) << c.arguments;
        EXPECT_EQ(line.isSet(QStringLiteral("quiet")), c.quiet) << c.arguments;
        EXPECT_EQ(line.isSet(QStringLiteral("verbose")), c.verbose) << c.arguments;
        EXPECT_EQ(line.isSet(QStringLiteral("no-vad")), c.noVad) << c.arguments;
        EXPECT_EQ(line.positional(), c.positional) << c.arguments;
    }
}

TEST(CommandLineTest, refusesWhatItDoesNotKnowNamingTheWholeWord)
{
    const struct {
        const char *arguments;
        const char *error;
    } cases[] = {
        {"-platform offscreen a.wav", "unknown option '-platform'"},
        {"a.wav -reverse", "unknown option '-reverse'"},
        {"-qwindowtitle x", "unknown option '-qwindowtitle'"},
        {"--platform=xcb", "unknown option '--platform'"},
        {"--lang de", "unknown option '--lang'"},
        {"--no-vad=1", "option '--no-vad' takes no value"},
        {"a.wav -l", "option '-l' needs a value"},
        {"--shard", "option '--shard' needs a value"},
    };
    for (const auto &c : cases) {
        CommandLine line = makeLine();
        EXPECT_FALSE(line.parse(words(c.arguments))) << c.arguments;
        EXPECT_EQ(line.error(), QString::fromUtf8(c.error)) << c.arguments;
    }
}

TEST(CommandLineTest, helpAndVersionEndTheReading)
{
    for (const char *arguments : {"-V --bogus", "a.wav --version -platform", "-qV -x"}) {
        CommandLine line = makeLine();
        EXPECT_TRUE(line.parse(words(arguments))) << arguments;
        EXPECT_TRUE(line.isSet(QStringLiteral("version"))) << arguments;
    }
    // An error before them still counts.
    CommandLine line = makeLine();
    EXPECT_FALSE(line.parse(words("--bogus -h")));
}

TEST(CommandLineTest, valuesKeepTheirBytes)
{
    // Latin-1 names, which are not UTF-8.
    CommandLine line = makeLine();
    ASSERT_TRUE(line.parse({"-o", "caf\xe9", "-lde", "r\xe9sum\xe9.wav", "--output=\xff"}));
    EXPECT_EQ(line.bytes(QStringLiteral("output")), QByteArray("\xff"));
    EXPECT_EQ(line.positional(), QList<QByteArray>{"r\xe9sum\xe9.wav"});
    CommandLine attached = makeLine();
    ASSERT_TRUE(attached.parse({"-qo\xe9t\xe9"}));
    EXPECT_EQ(attached.bytes(QStringLiteral("output")), QByteArray("\xe9t\xe9"));
}

// A program may take options of one dash, as X11 and Qt do: they are matched
// whole, with one dash or two, and never split into letters; after "--" they
// are files.
TEST(CommandLineTest, optionsOfOneDashAreMatchedWhole)
{
    const auto makeQtLine = [] {
        return CommandLine({{QStringLiteral("verbose"), u'v'},
                            {QStringLiteral("platform"), QChar(), true, true},
                            {QStringLiteral("reverse"), QChar(), false, true}});
    };
    const struct {
        const char *arguments;
        const char *platform; // nullptr: not set
        bool reverse, verbose;
        QList<QByteArray> positional;
    } cases[] = {
        {"-platform offscreen a.wav", "offscreen", false, false, {"a.wav"}},
        {"--platform offscreen", "offscreen", false, false, {}},
        {"--platform=xcb -reverse -v", "xcb", true, true, {}},
        {"a.wav -- -platform x", nullptr, false, false, {"a.wav", "-platform", "x"}},
    };
    for (const auto &c : cases) {
        CommandLine line = makeQtLine();
        ASSERT_TRUE(line.parse(words(c.arguments))) << c.arguments << ": " << qPrintable(line.error());
        EXPECT_EQ(line.isSet(QStringLiteral("platform")), c.platform != nullptr) << c.arguments;
        if (c.platform) {
            EXPECT_EQ(line.bytes(QStringLiteral("platform")), QByteArray(c.platform)) << c.arguments;
        }
        EXPECT_EQ(line.isSet(QStringLiteral("reverse")), c.reverse) << c.arguments;
        EXPECT_EQ(line.isSet(QStringLiteral("verbose")), c.verbose) << c.arguments;
        EXPECT_EQ(line.positional(), c.positional) << c.arguments;
    }
    const struct {
        const char *arguments;
        const char *error;
    } mistakes[] = {
        {"-platform", "option '-platform' needs a value"},
        {"-plat x", "unknown option '-plat'"},
        {"-reversed", "unknown option '-reversed'"},
        {"-vreverse", "unknown option '-vreverse'"},
    };
    for (const auto &c : mistakes) {
        CommandLine line = makeQtLine();
        EXPECT_FALSE(line.parse(words(c.arguments))) << c.arguments;
        EXPECT_EQ(line.error(), QString::fromUtf8(c.error)) << c.arguments;
    }
}
