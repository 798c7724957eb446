#include "DesktopSession.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "AppInfo.h"
#include "model/Log.h"
#include "model/TaskStore.h"

namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString launcherInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
// The portal's Inhibit flags: suspend and idle.
constexpr uint inhibitSuspendAndIdle = 4 | 8;
// A notification names this many files of each kind, then how many more.
constexpr qsizetype namesShown = 3;
constexpr char showAction[] = "default";

QString launcherUri()
{
    return QStringLiteral("application://%1.desktop").arg(QLatin1String(AppInfo::applicationId));
}

QString launcherPath()
{
    // Any path will do: the desktop listens to the signal by its interface.
    return QStringLiteral("/") + QString::fromLatin1(AppInfo::applicationId).replace(u'.', u'/')
           + QStringLiteral("/LauncherEntry");
}

QString nameList(const QStringList &names)
{
    QStringList shown = names.mid(0, namesShown);
    if (names.size() > namesShown)
        shown.append(DesktopSession::tr("%1 more").arg(names.size() - namesShown));
    return shown.join(QStringLiteral(", "));
}

QString reason()
{
    return DesktopSession::tr("Transcribing");
}

} // namespace

DesktopSession::DesktopSession(TaskStore *store, const QDBusConnection &sessionBus, const QDBusConnection &systemBus,
                               QObject *parent)
    : QObject(parent),
      m_store(store),
      m_sessionBus(sessionBus),
      m_systemBus(systemBus)
{
    follow();
    m_sessionBus.connect(notificationsService, notificationsPath, notificationsService, QStringLiteral("ActionInvoked"),
                         this, SLOT(onNotificationAction(uint, QString)));
    update();
}

DesktopSession::~DesktopSession()
{
    uninhibit();
    if (!m_batch.isEmpty())
        showProgress(false);
}

void DesktopSession::setWindowActive(bool active)
{
    m_windowActive = active;
}

void DesktopSession::follow()
{
    connect(m_store, &TaskStore::taskChanged, this, &DesktopSession::update);
    connect(m_store, &TaskStore::tasksInserted, this, &DesktopSession::update);
    connect(m_store, &TaskStore::taskRemoved, this, &DesktopSession::update);
}

// Counted here rather than read from the store, whose count follows its
// change signals.
void DesktopSession::update()
{
    m_activeCount = 0;
    for (const TranscriptionTask &task : m_store->tasks()) {
        if (!task.isActive())
            continue;
        ++m_activeCount;
        if (!m_batch.contains(task.id)) {
            if (m_batch.isEmpty())
                startBatch();
            m_batch.insert(task.id);
            m_batchOrder.append(task.id);
        }
    }
    if (m_batch.isEmpty())
        return;
    if (m_activeCount == 0) {
        endBatch();
        return;
    }
    showProgress(true);
}

void DesktopSession::startBatch()
{
    inhibit();
}

void DesktopSession::endBatch()
{
    uninhibit();
    showProgress(false);
    QStringList finished;
    QStringList failed;
    for (const QUuid &id : std::as_const(m_batchOrder)) {
        const std::optional<TranscriptionTask> task = m_store->task(id);
        if (task && task->state.is(TranscriptionTask::State::Kind::done))
            finished.append(task->fileName());
        else if (task && task->state.is(TranscriptionTask::State::Kind::error))
            failed.append(task->fileName());
    }
    m_batch.clear();
    m_batchOrder.clear();
    if (!m_windowActive && !(finished.isEmpty() && failed.isEmpty()))
        announce(finished, failed);
}

double DesktopSession::batchProgress() const
{
    double done = 0;
    for (const QUuid &id : m_batchOrder) {
        const std::optional<TranscriptionTask> task = m_store->task(id);
        if (!task || !task->isActive())
            done += 1;
        else if (task->state.is(TranscriptionTask::State::Kind::progress))
            done += task->state.fraction();
    }
    return m_batchOrder.isEmpty() ? 0 : done / double(m_batchOrder.size());
}

// The task bar hears of a change of a tenth of a percent or of the count,
// not of every progress report.
void DesktopSession::showProgress(bool visible)
{
    const int permille = visible ? int(batchProgress() * 1000) : -1;
    const int count = visible ? m_activeCount : -1;
    if (permille == m_shownPermille && count == m_shownCount)
        return;
    m_shownPermille = permille;
    m_shownCount = count;
    QDBusMessage message = QDBusMessage::createSignal(launcherPath(), launcherInterface, QStringLiteral("Update"));
    message << launcherUri()
            << QVariantMap{{QStringLiteral("progress"), visible ? permille / 1000.0 : 0.0},
                           {QStringLiteral("progress-visible"), visible},
                           {QStringLiteral("count"), qint64(visible ? count : 0)},
                           {QStringLiteral("count-visible"), visible}};
    m_sessionBus.send(message);
}

void DesktopSession::announce(const QStringList &finished, const QStringList &failed)
{
    const QString summary =
        failed.isEmpty() ? tr("Transcriptions finished") : tr("Transcriptions finished, some failed");
    QStringList body;
    if (!finished.isEmpty())
        body.append(tr("Finished: %1").arg(nameList(finished)));
    if (!failed.isEmpty())
        body.append(tr("Failed: %1").arg(nameList(failed)));
    QDBusMessage message = QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService,
                                                          QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(AppInfo::applicationId)},
                            {QStringLiteral("category"), QStringLiteral("transfer.complete")}};
    message << QStringLiteral("Parlune") << m_notificationId << QString::fromLatin1(AppInfo::applicationId) << summary
            << body.join(u'\n') << QStringList{QLatin1String(showAction), tr("Show")} << hints << -1;
    auto *watcher = new QDBusPendingCallWatcher(m_sessionBus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isValid())
            m_notificationId = reply.value();
        else
            qCInfo(lcMain, "No notification: %s", qPrintable(reply.error().name()));
        call->deleteLater();
    });
}

void DesktopSession::onNotificationAction(uint id, const QString &action)
{
    if (id != 0 && id == m_notificationId && action == QLatin1String(showAction))
        Q_EMIT windowRequested();
}

void DesktopSession::inhibit()
{
    m_inhibitWanted = true;
    if (m_inhibitPending || !m_portalRequest.isEmpty() || m_logindLock.isValid())
        return;
    m_inhibitPending = true;
    QDBusMessage message = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    message << QString() << inhibitSuspendAndIdle << QVariantMap{{QStringLiteral("reason"), reason()}};
    auto *watcher = new QDBusPendingCallWatcher(m_sessionBus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        call->deleteLater();
        if (reply.isValid()) {
            holdPortalRequest(reply.value().path());
            return;
        }
        inhibitWithLogind();
    });
}

void DesktopSession::inhibitWithLogind()
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(logindService, QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    message << QStringLiteral("sleep:idle") << QStringLiteral("Parlune") << reason() << QStringLiteral("block");
    auto *watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        call->deleteLater();
        if (reply.isValid()) {
            holdLogindLock(reply.value());
            return;
        }
        m_inhibitPending = false;
        qCInfo(lcMain, "Neither the portal nor logind keeps the machine awake: %s", qPrintable(reply.error().name()));
    });
}

// An answer that comes after the queue emptied is let go at once.
void DesktopSession::holdPortalRequest(const QString &handle)
{
    m_inhibitPending = false;
    if (m_inhibitWanted)
        m_portalRequest = handle;
    else
        closePortalRequest(handle);
}

void DesktopSession::holdLogindLock(const QDBusUnixFileDescriptor &lock)
{
    m_inhibitPending = false;
    if (m_inhibitWanted)
        m_logindLock = lock; // closing its last copy ends the inhibition
}

void DesktopSession::uninhibit()
{
    m_inhibitWanted = false;
    if (!m_portalRequest.isEmpty())
        closePortalRequest(std::exchange(m_portalRequest, QString()));
    m_logindLock = QDBusUnixFileDescriptor();
}

void DesktopSession::closePortalRequest(const QString &handle)
{
    m_sessionBus.send(QDBusMessage::createMethodCall(
        portalService, handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close")));
}
