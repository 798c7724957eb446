#include "DigitScript.h"

#include <QStringView>

namespace DigitScript {

QString latin(const QString &text, const QLocale &locale)
{
    const QString zero = locale.zeroDigit();
    if (zero == u"0")
        return text;
    const QString decimal = locale.decimalPoint();
    const char32_t zeroCode = zero.isEmpty() ? U'0' : QStringView(zero).toUcs4().value(0, U'0');
    QString latinText;
    latinText.reserve(text.size());
    for (const char32_t code : QStringView(text).toUcs4()) {
        if (code >= zeroCode && code < zeroCode + 10)
            latinText += QChar(u'0' + char16_t(code - zeroCode));
        else
            latinText += QString::fromUcs4(&code, 1);
    }
    if (!decimal.isEmpty() && decimal != u"." && decimal != u",")
        latinText.replace(decimal, QStringLiteral("."));
    return latinText;
}

} // namespace DigitScript
