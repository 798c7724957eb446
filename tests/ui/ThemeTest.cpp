/*
 * Checks the theme's light and dark looks and the switch between them at run time. The fixture
 * creates a QML object that exposes Theme, and the tests set its dark property and read the
 * colours again. In the dark look, each listed text colour is blended onto its ground and has to
 * reach a contrast of 4.5. The last test loads the main window with a ColorScheme and follows the
 * window's colour as the scheme changes.
 */
#include <cmath>

#include <QColor>
#include <QDBusConnection>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include "AppGraph.h"
#include "ColorScheme.h"

Q_IMPORT_QML_PLUGIN(ParlunePlugin)

namespace {

// WCAG 2's relative luminance and contrast ratio.
double luminance(const QColor &color)
{
    // The formula is often written with 0.04045 as the limit. For 8-bit channels both limits
    // agree, since 10/255 is 0.0392 and 11/255 is 0.0431, with nothing in between.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter; white against
    // black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A translucent colour as it shows over an opaque one.
QColor over(const QColor &top, const QColor &below)
{
    // The alpha of the lower colour is not looked at, so it has to be opaque, or be the result of
    // an earlier call.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

class ThemeTest : public testing::Test {
protected:
    void SetUp() override
    {
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Parlune\nQtObject { property QtObject theme: Theme }", QUrl());
        holder.reset(component.create());
        ASSERT_TRUE(holder) << qPrintable(component.errorString());
        theme = holder->property("theme").value<QObject *>();
        ASSERT_TRUE(theme);
    }

    QColor color(const char *name) const { return theme->property(name).value<QColor>(); }

    QQmlEngine engine;
    // Declared after the engine and so destroyed before it, as an object created by that engine
    // should be.
    std::unique_ptr<QObject> holder;
    QObject *theme = nullptr;
};

// The light look is the design's, whatever dark adds.
TEST_F(ThemeTest, theLightLookIsTheDesignsAndTheDarkOneFollowsAtRunTime)
{
    // The later comparisons rest on the theme starting out light, so a dark start ends the test
    // here.
    ASSERT_FALSE(theme->property("dark").toBool());
    EXPECT_EQ(color("background"), QColor::fromRgbF(239 / 255.F, 235 / 255.F, 231 / 255.F));
    EXPECT_EQ(color("surface"), QColor(Qt::white));
    EXPECT_EQ(color("primary"), QColor(Qt::black));
    const QColor lightBackground = color("background");

    // setProperty returns false if the property is missing or cannot be written, which would leave
    // the light colours in place.
    ASSERT_TRUE(theme->setProperty("dark", true));
    EXPECT_LT(luminance(color("background")), 0.05);
    EXPECT_GT(luminance(color("primary")), 0.9);
    EXPECT_EQ(color("white"), QColor(Qt::white)) << "text on accent stays white";
    ASSERT_TRUE(theme->setProperty("dark", false));
    // Going back has to restore the same colour, so the switch leaves nothing of the dark look
    // behind.
    EXPECT_EQ(color("background"), lightBackground);
}

// Every text colour of the dark look on every surface it is drawn on.
TEST_F(ThemeTest, theDarkLooksTextsKeepAAContrast)
{
    // Set before any colour is read: the QColor values below are copies and would not follow a
    // later switch.
    ASSERT_TRUE(theme->setProperty("dark", true));
    const QColor background = color("background");
    const QColor surface = color("surface");
    // The two tints are written out here and not read from the theme, so a change to the theme's
    // colours does not reach them.
    const QColor yellowTint = over(QColor::fromRgbF(1, 0.8F, 0, 0.25F), background);
    const QColor accentTint = over(QColor::fromRgbF(0, 0.478F, 1, 0.16F), surface);
    const QColor white = color("white");
    const QColor quaternary = color("quaternary");
    const QColor inspectorPane =
        over(QColor::fromRgbF(quaternary.redF(), quaternary.greenF(), quaternary.blueF(), quaternary.alphaF() * 0.25F),
             background);
    const struct {
        // The property's name and not its colour, so that the loop can look it up and also print
        // it on failure.
        const char *text;
        QColor ground;
        const char *groundName;
    } pairs[] = {
        {"primary", background, "background"},
        {"primary", surface, "surface"},
        {"primary", color("lightGrey"), "lightGrey"},
        {"secondary", background, "background"},
        {"secondary", surface, "surface"},
        {"accent", background, "background"},
        {"accent", surface, "surface"},
        {"red", background, "background"},
        {"red", surface, "surface"},
        {"redText", surface, "surface"},
        {"redText", background, "background (the export sheet's error line)"},
        {"red", inspectorPane, "the inspector pane"},
        {"yellowText", yellowTint, "the yellow tint"},
        {"accent", accentTint, "the transcribe button's tint"},
    };
    for (const auto &pair : pairs) {
        // Blended first, because a translucent text colour shows some of its ground and so has
        // less contrast than its bare channels suggest.
        const QColor text = over(color(pair.text), pair.ground);
        EXPECT_GE(contrast(text, pair.ground), 4.5) << pair.text << " on " << pair.groundName;
    }
    EXPECT_GE(contrast(white, color("accentFill")), 4.5) << "white text on buttons and selections";
    EXPECT_GE(contrast(white, color("redFill")), 4.5) << "white text on the Delete button";
}

// The window follows the desktop's scheme while it is open.
TEST(ThemeWindowTest, theWindowTurnsDarkAndLightAsTheDesktopAsks)
{
    // The graph and the scheme are declared before the engine, so they outlive the QML objects
    // that refer to them.
    AppGraph graph;
    ColorScheme scheme{QDBusConnection(QString())};
    QQmlApplicationEngine engine;
    QQuickWindow *window =
        loadMainWindow(engine, &graph.screen, {{QStringLiteral("colorScheme"), QVariant::fromValue(&scheme)}});
    ASSERT_TRUE(window);
    const QColor light = window->color();
    EXPECT_EQ(light, QColor::fromRgbF(239 / 255.F, 235 / 255.F, 231 / 255.F));
    scheme.setDark(true);
    // Read straight after setDark without running an event loop, so the window's colour has to
    // follow at once and not through an animation.
    EXPECT_EQ(window->color(), QColor(QStringLiteral("#1c1c1e")));
    scheme.setDark(false);
    EXPECT_EQ(window->color(), light);
}

} // namespace
