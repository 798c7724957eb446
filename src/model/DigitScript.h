#pragma once

#include <QLocale>
#include <QString>

// A locale such as Arabic writes numbers in digits of its own (١٨٫٤), while
// times, percents and counts are written with Latin digits everywhere: a
// row showed both. The locale's numbers are therefore shown with Latin
// digits and a full stop for its decimal separator, its words kept.
namespace DigitScript {

// `text` as `locale` formatted it, its digits and decimal separator Latin.
QString latin(const QString &text, const QLocale &locale = QLocale());

} // namespace DigitScript
