#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

class TaskStore;

// What the desktop shows and holds off while the queue works, told over
// D-Bus (QtDBus; nothing here is needed, each part stays quiet where the
// session has no such service):
// - a notification when the queue empties while the window is not active,
//   naming what finished and what failed, whose action brings the window
//   back (org.freedesktop.Notifications);
// - the batch's progress and the number of tasks left on the task bar's
//   entry (com.canonical.Unity.LauncherEntry, shown by KDE and Dash to Dock);
// - no suspend and no idle (screen saver) while the queue works: the
//   desktop portal's Inhibit where there is one, else logind's.
// Every call is asynchronous: the main thread never waits for an answer.
class DesktopSession : public QObject {
    Q_OBJECT

public:
    DesktopSession(TaskStore *store, const QDBusConnection &sessionBus, const QDBusConnection &systemBus,
                   QObject *parent = nullptr);
    ~DesktopSession() override;

    // Whether the user sees the window; a queue that empties unseen is
    // announced.
    void setWindowActive(bool active);

    // The tasks of the batch since the queue last was empty, done or not.
    qsizetype batchSize() const { return m_batch.size(); }
    // Whether the desktop was asked to keep the machine awake (and the
    // answer has come or is on its way).
    bool isInhibiting() const { return m_inhibitWanted; }

Q_SIGNALS:
    // The user chose the notification's action: show the window.
    void windowRequested();

private Q_SLOTS:
    // Named by the bus's signal, which QtDBus connects through SLOT().
    void onNotificationAction(uint id, const QString &action);

private:
    void follow();
    void update();
    void startBatch();
    void endBatch();
    double batchProgress() const;
    void showProgress(bool visible);
    void announce(const QStringList &finished, const QStringList &failed);

    void inhibit();
    void inhibitWithLogind();
    void uninhibit();
    void holdPortalRequest(const QString &handle);
    void holdLogindLock(const QDBusUnixFileDescriptor &lock);
    void closePortalRequest(const QString &handle);

    TaskStore *m_store;
    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    bool m_windowActive = true;
    QSet<QUuid> m_batch;
    QList<QUuid> m_batchOrder;
    int m_activeCount = 0;
    int m_shownPermille = -1;
    int m_shownCount = -1;
    uint m_notificationId = 0;

    bool m_inhibitWanted = false;
    bool m_inhibitPending = false;
    QString m_portalRequest;
    QDBusUnixFileDescriptor m_logindLock;
};
