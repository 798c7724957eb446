/*
 * Runs DesktopSession against a private session bus and a private system bus, where fakes of the
 * desktop's services answer. A case registers the fakes it needs, makes the session, and then
 * moves tasks of a TaskStore through their states. What the session asks for ends up in the fakes'
 * fields, and their signals tell a QSignalSpy when to look. The fakes belong to the test's own
 * thread, so a call reaches them while a wait runs the event loop, not while the test changes the
 * store.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "AppInfo.h"
#include "DesktopSession.h"
#include "model/TaskStore.h"

namespace {

using State = TranscriptionTask::State;
// The longest wait for a bus or a signal, in milliseconds. A wait ends as soon as its signal
// comes, so the full time passes when something fails.
constexpr int waitMs = 10000;

// The notification server of a desktop: it keeps what it was asked to show.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Shown> shown;

public Q_SLOTS:
    // The fakes are registered with ExportScriptableSlots, so the bus sees a slot because of its
    // Q_SCRIPTABLE mark. The unnamed parameters have to stay: they are part of the D-Bus signature
    // the caller uses.
    Q_SCRIPTABLE uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                             const QStringList &actions, const QVariantMap &hints, int)
    {
        shown.append({summary, body, actions, hints});
        Q_EMIT notified();
        // Ids start at 41: the first notification makes the size 1, and 1 + 40 = 41. The action
        // test relies on that number.
        return uint(shown.size()) + 40;
    }

Q_SIGNALS:
    void notified();
};

// A portal's request, which the caller closes to end what it asked for.
class FakeRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public Q_SLOTS:
    Q_SCRIPTABLE void Close() { Q_EMIT closed(); }

Q_SIGNALS:
    void closed();
};

class FakeInhibitPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    // QDBusConnection has no default constructor, so this starts as a placeholder. offerPortal()
    // puts the real connection here before the portal can be called.
    QDBusConnection bus{QString()};
    uint flags = 0;
    FakeRequest request;

public Q_SLOTS:
    Q_SCRIPTABLE QDBusObjectPath Inhibit(const QString &, uint what, const QVariantMap &)
    {
        flags = what;
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t");
        // The request is on the bus before its handle is returned, so a Close sent on receiving
        // the handle finds it.
        bus.registerObject(handle, &request, QDBusConnection::ExportScriptableSlots);
        // Goes out before the reply does, so a test woken by it may run on before the session has
        // the handle.
        Q_EMIT inhibited();
        return QDBusObjectPath(handle);
    }

Q_SIGNALS:
    void inhibited();
};

// logind hands out the write end of a pipe; the test holds the read end, which
// ends once every copy of the write end is closed.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogind() override
    {
        // Still -1 when Inhibit was not called or could not make its pipe.
        if (readEnd >= 0)
            ::close(readEnd);
    }
    QString what;
    int readEnd = -1;

public Q_SLOTS:
    Q_SCRIPTABLE QDBusUnixFileDescriptor Inhibit(const QString &kinds, const QString &, const QString &,
                                                 const QString &)
    {
        what = kinds;
        int ends[2];
        // O_CLOEXEC keeps both ends out of child programs; a write end inherited by one would hold
        // the pipe open after the session let go.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        readEnd = ends[0];
        // The original is closed right after, which leaves the copies in the reply and in the
        // session. If it stayed open here, the reader would not see the end when the session drops
        // its lock.
        QDBusUnixFileDescriptor lock(ends[1]); // a copy of its own
        ::close(ends[1]);
        Q_EMIT inhibited();
        return lock;
    }

Q_SIGNALS:
    void inhibited();
};

// What the task bar hears.
class LauncherListener : public QObject {
    Q_OBJECT

public:
    QList<QVariantMap> updates;
    QString uri;

public Q_SLOTS:
    void onUpdate(const QString &appUri, const QVariantMap &properties)
    {
        uri = appUri;
        // Keeps the updates in the order they came, so a test can compare the whole sequence and
        // not just the last state.
        updates.append(properties);
        Q_EMIT updated();
    }

Q_SIGNALS:
    void updated();
};

TranscriptionTask makeTask(const QString &name)
{
    TranscriptionTask task;
    task.id = QUuid::createUuid();
    // The path need not exist: these tests use the file's name, for its type and in the
    // notification's text.
    task.fileURL = QUrl::fromLocalFile(QStringLiteral("/media/") + name);
    task.fileType = TranscriptionTask::FileType::forFileName(name);
    return task;
}

// A dbus-daemon run as a child process, together with the connections made to it. Both end with
// the object.
class PrivateBus {
public:
    // Returns false when the daemon is not installed, prints nothing within waitMs or gives an
    // empty address. Connections can be made once it has returned true, since m_address is filled
    // here.
    bool start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return false;
        m_daemon.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForReadyRead(waitMs))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        return !m_address.isEmpty();
    }
    ~PrivateBus()
    {
        // Qt keeps connections by name for the whole process. Each case uses the same names again,
        // and without this it would be handed the connection to a bus that is gone.
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(waitMs);
    }
    QDBusConnection connect(const QString &name)
    {
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// A session bus and a system bus of the test's own, with the desktop's
// services on them as each case puts them there.
class DesktopSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Checked before start(), whose plain false would turn a missing program into a failure
        // instead of a skip.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (package dbus-daemon)";
        ASSERT_TRUE(sessionBus.start() && systemBus.start()) << "the buses did not start";
        desktop = sessionBus.connect(QStringLiteral("desktop"));
        system = systemBus.connect(QStringLiteral("system-services"));
        ASSERT_TRUE(desktop.isConnected() && system.isConnected());
        for (const QString &name : {QStringLiteral("a.wav"), QStringLiteral("b.mp3"), QStringLiteral("c.m4a")}) {
            tasks.append(makeTask(name));
            store.append(tasks.last());
        }
    }

    void offerNotifications()
    {
        ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                           QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    void offerPortal()
    {
        // The request object has to appear on the connection that owns the portal's service name,
        // as the session sends Close to where the handle came from.
        portal.bus = desktop;
        ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                           QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void offerLogind()
    {
        ASSERT_TRUE(system.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                          QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(system.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    std::unique_ptr<DesktopSession> makeSession()
    {
        // The session gets connections apart from those of the fakes, so its calls really cross
        // the bus. It is given a pointer to the store, so it must go before the fixture does; as a
        // local of the test body it does.
        return std::make_unique<DesktopSession>(&store, sessionBus.connect(QStringLiteral("app")),
                                                systemBus.connect(QStringLiteral("app-system")));
    }

    // The tasks run one after another and end as given.
    void run(const QList<State> &ends)
    {
        // Queues them all before the first one starts, so the queue does not empty between two
        // tasks and they count as one batch. SetUp makes three tasks, so at most three ends can be
        // given.
        for (qsizetype i = 0; i < ends.size(); ++i)
            store.setState(tasks.at(i).id, State::queued());
        for (qsizetype i = 0; i < ends.size(); ++i) {
            store.setState(tasks.at(i).id, State::progress(0.5));
            store.setState(tasks.at(i).id, ends.at(i));
        }
    }

    // Declared first and so destroyed last: the buses are still there while the fakes and the
    // store go.
    PrivateBus sessionBus;
    PrivateBus systemBus;
    QDBusConnection desktop{QString()};
    QDBusConnection system{QString()};
    TaskStore store;
    QList<TranscriptionTask> tasks;
    FakeNotifications notifications;
    FakeInhibitPortal portal;
    FakeLogind logind;
};

TEST_F(DesktopSessionTest, aQueueThatEmptiesUnseenIsAnnouncedAndTheActionShowsTheWindow)
{
    offerNotifications();
    const auto session = makeSession();
    QSignalSpy notified(&notifications, &FakeNotifications::notified);

    // Seen: the user watched it end, nothing to announce.
    session->setWindowActive(true);
    run({State::done()});
    // Unseen: two finished, one failed.
    session->setWindowActive(false);
    // The same three tasks run again, now as a.wav done, b.mp3 failed and c.m4a done, which gives
    // the two lists in the expected body.
    run({State::done(), State::error(QStringLiteral("Damaged")), State::done()});
    ASSERT_TRUE(notified.wait(waitMs));
    ASSERT_EQ(notifications.shown.size(), 1) << "the watched queue was announced";
    const FakeNotifications::Shown &shown = notifications.shown.first();
    EXPECT_EQ(shown.summary, QStringLiteral("Transcriptions finished, some failed"));
    EXPECT_EQ(shown.body, QStringLiteral("Finished: a.wav, c.m4a\nFailed: b.mp3"));
    EXPECT_EQ(shown.actions.value(0), QStringLiteral("default"));
    EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QLatin1String(AppInfo::applicationId));
    EXPECT_EQ(session->batchSize(), 0);

    // Choosing the action of another notification does nothing; of ours, shows the window.
    QSignalSpy requested(session.get(), &DesktopSession::windowRequested);
    // 7 belongs to no notification of the session, 41 is the id the fake returned. The foreign one
    // is sent first, and the bus keeps one sender's order, so it has been dealt with by the time
    // 41 asks for the window; a wrong answer to it would show in the count.
    for (const uint id : {7U, 41U}) {
        QDBusMessage action = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        action << id << QStringLiteral("default");
        ASSERT_TRUE(desktop.send(action));
    }
    ASSERT_TRUE(requested.wait(waitMs));
    EXPECT_EQ(requested.size(), 1);
}

// Cancelled tasks are neither finished nor failed: nothing to tell.
TEST_F(DesktopSessionTest, aQueueOfCancelledTasksIsNotAnnounced)
{
    offerNotifications();
    const auto session = makeSession();
    QSignalSpy notified(&notifications, &FakeNotifications::notified);
    session->setWindowActive(false);
    run({State::canceled()});
    // That nothing was sent cannot be waited for, so a second queue that is announced marks the
    // point. Had the cancelled one been announced, there would be two notifications, with the
    // wrong one first.
    run({State::done()});
    ASSERT_TRUE(notified.wait(waitMs));
    ASSERT_EQ(notifications.shown.size(), 1);
    EXPECT_EQ(notifications.shown.first().body, QStringLiteral("Finished: a.wav"));
}

TEST_F(DesktopSessionTest, theTaskBarShowsTheBatchsProgressAndCount)
{
    LauncherListener listener;
    QDBusConnection listening = sessionBus.connect(QStringLiteral("task-bar"));
    ASSERT_TRUE(listening.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                  QStringLiteral("Update"), &listener, SLOT(onUpdate(QString, QVariantMap))));
    const auto session = makeSession();
    QSignalSpy updated(&listener, &LauncherListener::updated);

    store.setState(tasks.at(0).id, State::queued());
    store.setState(tasks.at(1).id, State::queued());
    store.setState(tasks.at(0).id, State::progress(0.5));
    store.setState(tasks.at(0).id, State::progress(0.5004)); // no visible change
    store.setState(tasks.at(0).id, State::done());
    store.setState(tasks.at(1).id, State::progress(0.5));
    store.setState(tasks.at(1).id, State::done());
    // Progress is the mean over the batch of two: half of the first task is 0.5 / 2 = 0.25, the
    // first done is 1 / 2 = 0.5, and half of the second is 1.5 / 2 = 0.75. The count is of tasks
    // still to do. The end of the batch resets both and hides them.
    const QList<std::tuple<double, qint64, bool>> expected{{0, 1, true},   {0, 2, true},    {0.25, 2, true},
                                                           {0.5, 1, true}, {0.75, 1, true}, {0, 0, false}};
    // One wait may bring several updates, so the count is looked at again after each.
    while (listener.updates.size() < expected.size())
        ASSERT_TRUE(updated.wait(waitMs)) << listener.updates.size();
    EXPECT_EQ(listener.uri, QStringLiteral("application://%1.desktop").arg(QLatin1String(AppInfo::applicationId)));
    // The step to 0.5004 has no row. An update sent for it would land at index 3, where 0.5 with a
    // count of 1 is expected, and fail there.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const auto [progress, count, visible] = expected.at(i);
        const QVariantMap &update = listener.updates.at(i);
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(update.value(QStringLiteral("progress")).toDouble(), progress);
        EXPECT_EQ(update.value(QStringLiteral("count")).toLongLong(), count);
        EXPECT_EQ(update.value(QStringLiteral("progress-visible")).toBool(), visible);
        EXPECT_EQ(update.value(QStringLiteral("count-visible")).toBool(), visible);
    }
}

TEST_F(DesktopSessionTest, thePortalKeepsTheMachineAwakeWhileTheQueueWorks)
{
    offerPortal();
    // logind is offered as well, so that its staying unasked means the portal was preferred and
    // not that logind was absent.
    offerLogind();
    const auto session = makeSession();
    QSignalSpy inhibited(&portal, &FakeInhibitPortal::inhibited);
    QSignalSpy closed(&portal.request, &FakeRequest::closed);
    store.setState(tasks.at(0).id, State::queued());
    ASSERT_TRUE(inhibited.wait(waitMs));
    EXPECT_EQ(portal.flags, 4U | 8U) << "suspend and idle";
    EXPECT_TRUE(session->isInhibiting());
    store.setState(tasks.at(0).id, State::progress(0.5));
    store.setState(tasks.at(0).id, State::done());
    ASSERT_TRUE(closed.wait(waitMs));
    EXPECT_FALSE(session->isInhibiting());
    EXPECT_TRUE(logind.what.isEmpty()) << "logind was asked too";
}

// An answer that comes once the queue has emptied is let go at once.
TEST_F(DesktopSessionTest, aLateAnswerOfThePortalIsLetGo)
{
    offerPortal();
    const auto session = makeSession();
    QSignalSpy closed(&portal.request, &FakeRequest::closed);
    // The states change without the event loop running in between, so the portal's answer can be
    // handled only after the queue is empty again. The Close shows that the session did not keep
    // it.
    run({State::done()});
    ASSERT_TRUE(closed.wait(waitMs));
}

TEST_F(DesktopSessionTest, withoutAPortalLogindKeepsTheMachineAwake)
{
    offerLogind();
    auto session = makeSession();
    QSignalSpy inhibited(&logind, &FakeLogind::inhibited);
    store.setState(tasks.at(0).id, State::queued());
    ASSERT_TRUE(inhibited.wait(waitMs));
    EXPECT_EQ(logind.what, QStringLiteral("sleep:idle"));

    // The lock ends when the session closes its copy: the pipe's reader sees its end.
    ASSERT_GE(logind.readEnd, 0);
    // A pipe whose write ends are all closed counts as readable, so the notifier fires when the
    // lock is let go.
    QSocketNotifier ended(logind.readEnd, QSocketNotifier::Read);
    QSignalSpy readable(&ended, &QSocketNotifier::activated);
    store.setState(tasks.at(0).id, State::done());
    ASSERT_TRUE(readable.wait(waitMs));
    char byte = 0;
    // read() returns 0 at the end of the pipe; a byte written to it would give 1 and would have
    // woken the notifier just the same.
    EXPECT_EQ(::read(logind.readEnd, &byte, 1), 0) << "the pipe is at its end, not written to";
}

// Without any of the desktop's services the queue works as ever.
TEST_F(DesktopSessionTest, aSessionWithoutServicesStaysQuiet)
{
    const auto session = makeSession();
    session->setWindowActive(false);
    QSignalSpy changed(&store, &TaskStore::taskChanged);
    run({State::done(), State::error(QStringLiteral("Damaged"))});
    // Two tasks with three changes each: queued, progress and end. The session adds none of its
    // own.
    EXPECT_EQ(changed.size(), 6);
    EXPECT_EQ(session->batchSize(), 0);
    EXPECT_FALSE(session->isInhibiting());
}

} // namespace

#include "DesktopSessionTest.moc"
