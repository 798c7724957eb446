/*
 * Checks that a size formatted for a locale comes out with the digits 0 to 9 and its words
 * untouched, by comparing the text before and after the conversion for locales with and without
 * digits of their own.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "model/DigitScript.h"

namespace {

// True for a decimal digit of another script: ٣ counts, while 3 and letters don't.
bool hasOtherDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c.isDigit() && (c < u'0' || c > u'9'))
            return true;
    }
    return false;
}

} // namespace

// A locale's numbers keep their words but take the Latin digits of the
// times and percents beside them.
TEST(DigitScriptTest, NumbersTakeLatinDigitsAndKeepTheirWords)
{
    const struct {
        const char *where;
        QLocale locale;
        const char *number;
    } cases[] = {
        {"Arabic (Egypt): Arabic-Indic digits", QLocale(QLocale::Arabic, QLocale::Egypt), "18.4"},
        {"Persian: extended Arabic-Indic digits", QLocale(QLocale::Persian, QLocale::Iran), "18.4"},
        {"German: as it was", QLocale(QLocale::German, QLocale::Germany), "18,4"},
        {"English: as it was", QLocale(QLocale::English, QLocale::UnitedStates), "18.4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        // SI units count in thousands, so 18,400,000 bytes read as 18.4; units of 1024 would give
        // 17.5.
        const QString formatted = c.locale.formattedDataSize(18'400'000, 1, QLocale::DataSizeSIFormat);
        const QString latin = DigitScript::latin(formatted, c.locale);
        EXPECT_FALSE(hasOtherDigits(latin)) << qPrintable(latin);
        EXPECT_TRUE(latin.contains(QLatin1String(c.number))) << qPrintable(latin);
        if (c.locale.zeroDigit() == u"0")
            EXPECT_EQ(latin, formatted);
        else
            EXPECT_TRUE(hasOtherDigits(formatted)) << "the case has digits of its own to replace";
        // The words stay: only digits and the decimal separator changed.
        EXPECT_EQ(latin.size(), formatted.size());
    }
    // The sizes above show just the digits 1, 8 and 4, so this covers the whole run of ten.
    EXPECT_EQ(DigitScript::latin(QStringLiteral("٠١٢٣٤٥٦٧٨٩"), QLocale(QLocale::Arabic, QLocale::Egypt)),
              QStringLiteral("0123456789"));
}
