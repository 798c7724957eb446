#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "ColorScheme.h"

namespace {

constexpr int waitMs = 10000;

// The portal's settings as a desktop keeps them: Read answers a variant in a
// variant, as xdg-desktop-portal does.
class FakeSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 0;

public Q_SLOTS:
    Q_SCRIPTABLE QDBusVariant Read(const QString &group, const QString &key)
    {
        Q_EMIT read();
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

Q_SIGNALS:
    void read();
};

class ColorSchemeTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (package dbus-daemon)";
        m_daemon.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForReadyRead(waitMs)) << "the bus did not start";
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        portal = QDBusConnection::connectToBus(m_address, QStringLiteral("portal"));
        app = QDBusConnection::connectToBus(m_address, QStringLiteral("app"));
        ASSERT_TRUE(portal.isConnected() && app.isConnected());
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
        m_daemon.kill();
        m_daemon.waitForFinished(waitMs);
    }

    void offerPortal(uint scheme)
    {
        settings.scheme = scheme;
        ASSERT_TRUE(portal.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                                          QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void announce(const QString &group, const QString &key, uint scheme)
    {
        QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                          QStringLiteral("org.freedesktop.portal.Settings"),
                                                          QStringLiteral("SettingChanged"));
        changed << group << key << QVariant::fromValue(QDBusVariant(scheme));
        ASSERT_TRUE(portal.send(changed));
    }

    QDBusConnection portal{QString()};
    QDBusConnection app{QString()};
    FakeSettings settings;

private:
    QProcess m_daemon;
    QString m_address;
};

TEST_F(ColorSchemeTest, theDesktopsSchemeIsReadAtStart)
{
    const struct {
        uint scheme;
        bool dark;
    } cases[] = {{0, false}, {1, true}, {2, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scheme);
        if (c.scheme == 0)
            offerPortal(c.scheme);
        settings.scheme = c.scheme;
        ColorScheme scheme(app);
        QSignalSpy read(&settings, &FakeSettings::read);
        QSignalSpy changed(&scheme, &ColorScheme::darkChanged);
        ASSERT_TRUE(read.wait(waitMs));
        if (c.dark) {
            ASSERT_TRUE(changed.wait(waitMs));
        }
        EXPECT_EQ(scheme.isDark(), c.dark);
    }
}

TEST_F(ColorSchemeTest, aChangeOfTheDesktopsSchemeIsFollowed)
{
    offerPortal(0);
    ColorScheme scheme(app);
    QSignalSpy changed(&scheme, &ColorScheme::darkChanged);
    // Another setting, then the one: only the second turns the scheme dark.
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    ASSERT_TRUE(changed.wait(waitMs));
    EXPECT_TRUE(scheme.isDark());
    EXPECT_EQ(changed.size(), 1);
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
    ASSERT_TRUE(changed.wait(waitMs));
    EXPECT_FALSE(scheme.isDark());
}

} // namespace

#include "ColorSchemeTest.moc"
