#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include "DesktopPortal.h"

namespace {

// What a desktop portal answers about its file chooser.
class FileChooser : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version CONSTANT)

public:
    explicit FileChooser(uint version) : m_version(version) {}
    uint version() const { return m_version; }

private:
    uint m_version;
};

// A session bus of the test's own, with or without a portal on it.
class DesktopPortalTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (package dbus-daemon)";
        m_daemon.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForReadyRead(10000)) << "the bus did not start";
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        ASSERT_FALSE(m_address.isEmpty());
    }
    void TearDown() override
    {
        m_portalThread.quit();
        m_portalThread.wait();
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
    }

    QDBusConnection connect(const QString &name)
    {
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

    // Puts a portal whose file chooser has `version` on the bus. It answers
    // on a thread of its own: the question blocks the asking thread.
    void offerPortal(uint version)
    {
        QDBusConnection portal = connect(QStringLiteral("portal"));
        ASSERT_TRUE(portal.isConnected());
        m_chooser = std::make_unique<FileChooser>(version);
        m_chooser->moveToThread(&m_portalThread);
        m_portalThread.start();
        ASSERT_TRUE(portal.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), m_chooser.get(),
                                          QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    QString m_address;

private:
    QProcess m_daemon;
    QThread m_portalThread;
    QStringList m_connections;
    std::unique_ptr<FileChooser> m_chooser;
};

TEST_F(DesktopPortalTest, aBusWithoutAPortalOffersNoFileChooser)
{
    EXPECT_FALSE(DesktopPortal::offersFileChooser(m_address.toUtf8()));
    EXPECT_FALSE(DesktopPortal::offersFileChooser("unix:path=/nonexistent/bus"));
    EXPECT_FALSE(DesktopPortal::offersFileChooser(QByteArray()));
}

TEST_F(DesktopPortalTest, aPortalOffersItsFileChooserFromItsFirstVersion)
{
    for (const uint version : {0U, 1U, 4U}) {
        offerPortal(version);
        EXPECT_EQ(DesktopPortal::offersFileChooser(m_address.toUtf8()), version >= 1) << version;
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }
}

// The choice is made for this process only, and never over the user's own.
TEST_F(DesktopPortalTest, thePortalsDialogsAreChosenUnlessTheUserNamedATheme)
{
    offerPortal(4);
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
    EXPECT_FALSE(DesktopPortal::preferPortalFileDialogs());
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORMTHEME"), "gtk3");
    DesktopPortal::forgetChoice();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORMTHEME"), "gtk3");

    qunsetenv("QT_QPA_PLATFORMTHEME");
    EXPECT_TRUE(DesktopPortal::preferPortalFileDialogs());
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORMTHEME"), "xdgdesktopportal");
    DesktopPortal::forgetChoice();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME"));
}

} // namespace

#include "DesktopPortalTest.moc"
