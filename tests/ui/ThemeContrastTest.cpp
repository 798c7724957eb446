/*
 * Measures the contrast of the theme's colours in the pairs in which the screens draw them, and
 * fails where a text or an outline falls short of its least ratio. The fixture reads the colours
 * from the QML Theme through a small wrapper object. Translucent colours are first laid over their
 * surface, because the luminance formula knows no alpha; then each pair gives one ratio. A second
 * test holds the helpers themselves against known ratios.
 */
#include <QColor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// Links the statically built QML module into the test, without which the import of Parlune in
// SetUp would not resolve.
Q_IMPORT_QML_PLUGIN(ParlunePlugin)

namespace {

// A colour as WCAG reads it: opaque, over what lies beneath.
QColor over(const QColor &top, const QColor &beneath)
{
    // Each channel is a mix weighted by the upper colour's alpha: black at 0.5 over white gives 0
    // × 0.5 + 1 × 0.5 = 0.5. The result is opaque whatever the alpha of the lower colour, which is
    // ignored.
    const double alpha = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * alpha + beneath.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + beneath.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + beneath.blueF() * (1 - alpha)));
}

QColor withAlpha(QColor colour, double factor)
{
    // Scales the alpha the colour already has and does not replace it: 0.4 with a factor of 0.5
    // becomes 0.2.
    colour.setAlphaF(float(colour.alphaF() * factor));
    return colour;
}

double relativeLuminance(const QColor &colour)
{
    // Undoes the sRGB curve, since the weights below apply to linear light. They add up to 1, so
    // white has luminance 1 and black 0.
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    // Sorting the two makes the order of the arguments irrelevant and the ratio at least 1. The
    // added 0.05 also keeps the divisor above zero for black.
    const double lighter = std::max(relativeLuminance(a), relativeLuminance(b));
    const double darker = std::min(relativeLuminance(a), relativeLuminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

// The theme as the screens read it.
class ThemeContrastTest : public testing::Test {
protected:
    void SetUp() override
    {
        QQmlComponent component(&engine);
        // A component has to create an object of its own, so the wrapper exposes Theme as a
        // property that C++ can read.
        component.setData("import QtQuick\nimport Parlune\nQtObject { readonly property QtObject theme: Theme }",
                          QUrl(QStringLiteral("qrc:/ThemeReader.qml")));
        reader.reset(component.create());
        ASSERT_TRUE(reader) << component.errorString().toStdString();
        theme = reader->property("theme").value<QObject *>();
        ASSERT_TRUE(theme);
    }

    QColor colour(const char *name) const
    {
        const QColor value = theme->property(name).value<QColor>();
        // A misspelt name gives an invalid QColor, which would be measured as black; the check
        // names it and lets the test go on.
        EXPECT_TRUE(value.isValid()) << name;
        return value;
    }

    QQmlEngine engine;
    std::unique_ptr<QObject> reader;
    // Not owned here; valid as long as the engine lives.
    QObject *theme = nullptr;
};

// The least ratios of WCAG level AA: 4.5 for normal text, 3 for parts that are not text.
constexpr double text = 4.5;
constexpr double outline = 3.0;

TEST_F(ThemeContrastTest, everyTextAndOutlineStandsOutFromWhatItIsDrawnOn)
{
    const QColor background = colour("background");
    const QColor white = colour("white");
    const QColor accent = colour("accent");
    // The surfaces as the screens paint them.
    const QColor segmentCard = over(withAlpha(colour("quaternary"), 0.5), background);
    const QColor warningCapsule = over(withAlpha(colour("yellow"), 0.1), background);
    const QColor banner = over(withAlpha(colour("yellow"), 0.25), background);
    const QColor selectedTime = QColor::fromRgbF(1, 1, 1, 0.85);
    const QColor inspectorPane = over(withAlpha(colour("quaternary"), 0.25), background);

    struct Pair {
        const char *where;
        QColor foreground;
        QColor surface;
        double least;
    };
    const Pair pairs[] = {
        {"text on the window", colour("primary"), background, text},
        {"text on sheets and bars", colour("primary"), white, text},
        {"sizes, times, the summary on the window", colour("secondary"), background, text},
        {"secondary text on sheets and popovers", colour("secondary"), white, text},
        {"segment times on a segment card", colour("secondary"), segmentCard, text},
        {"secondary text in the engine banner", colour("secondary"), banner, text},
        {"text in the engine banner", colour("primary"), banner, text},
        {"an error in the engine banner", colour("red"), banner, text},
        {"an error on the window", colour("red"), background, text},
        {"an export's error at the sheet's foot", colour("redText"), background, text},
        {"why an excerpt did not play, in the inspector pane", colour("red"), inspectorPane, text},
        {"why an excerpt did not play, in the inspector sheet", colour("red"), white, text},
        {"Delete on a swiped row", white, colour("red"), text},
        {"the Export and import buttons' text", white, accent, text},
        {"a selected segment's text", white, accent, text},
        {"a selected segment's times", over(selectedTime, accent), accent, text},
        {"links and bar buttons on sheets", accent, white, text},
        {"links and bar buttons on the window", accent, background, text},
        {"a warning capsule's text", colour("yellowText"), warningCapsule, text},
        {"a warning on a sheet", colour("yellowText"), white, text},
        {"the focus ring on the window", accent, background, outline},
        {"the focus ring on sheets", accent, white, outline},
        {"the focus ring on a segment card", accent, segmentCard, outline},
    };
    for (const Pair &pair : pairs) {
        // The surface has to be opaque by now. An opaque foreground passes through over unchanged,
        // so only translucent ones are blended here.
        const double ratio = contrast(over(pair.foreground, pair.surface), pair.surface);
        EXPECT_GE(ratio, pair.least) << pair.where << ": " << ratio << ":1";
    }
}

TEST_F(ThemeContrastTest, theRatioFollowsTheDefinition)
{
    // Black on white is 21:1, a colour on itself 1:1, and grey #777 on white
    // 4.48:1, just short of the text threshold.
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrast(QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56)), 1.0, 1e-9);
    // A threshold of 4.5 must reject this grey, so the tolerance is kept well below the gap of
    // 0.02.
    EXPECT_NEAR(contrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(over(QColor::fromRgbF(0, 0, 0, 0.5), Qt::white).redF(), 0.5, 0.01);
}

} // namespace
