#include <gtest/gtest.h>

#include <clocale>

#include "cli/CliSupport.h"

TEST(CliSupportTest, theLiveLineFitsTheTerminalWithTheNameCutInItsMiddle)
{
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const QString detail = QStringLiteral("42% · 1:05 left");
    const struct {
        QString name;
        int width;
        QString expected;
    } cases[] = {
        {QStringLiteral("short.wav"), 79, QStringLiteral("short.wav  42% · 1:05 left")},
        {QStringLiteral("a rather long recording name.wav"), 40,
         QStringLiteral("a rather lo…ng name.wav  42% · 1:05 left")},
        // Wide characters take two columns.
        {QStringLiteral("会議の録音その一二三四五.mp3"), 36, QStringLiteral("会議の録…四五.mp3  42% · 1:05 left")},
        {QStringLiteral("any.wav"), 20, QStringLiteral("42% · 1:05 left")},
    };
    for (const auto &c : cases) {
        const QString line = CliSupport::fitLine(c.name, detail, c.width);
        EXPECT_EQ(line, c.expected) << qPrintable(c.name);
        EXPECT_LE(CliSupport::displayWidth(line), c.width) << qPrintable(c.name);
    }
}

TEST(CliSupportTest, terminalSafeWritesEveryControlCharacterOut)
{
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("plain name.wav"), QStringLiteral("plain name.wav")},
        {QStringLiteral("a\x1b[31mred.wav"), QStringLiteral("a\\x1b[31mred.wav")},
        {QStringLiteral("two\nlines\r\ttab.wav"), QStringLiteral("two\\nlines\\r\\ttab.wav")},
        {QStringLiteral("bell\x07 del\x7f c1\u0085.wav"), QStringLiteral("bell\\x07 del\\x7f c1\\x85.wav")},
        // Backslashes and characters beyond ASCII are names' own.
        {QStringLiteral("back\\slash Grüße 日本.wav"), QStringLiteral("back\\slash Grüße 日本.wav")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CliSupport::terminalSafe(c.text), c.shown) << qPrintable(c.shown);
}
