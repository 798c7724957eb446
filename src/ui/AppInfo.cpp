#include "AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>

#include "TaskListModel.h"
#include "model/Log.h"

namespace {

constexpr const char *deploymentFileName = "deployment.json";

QUrl webAddress(const QJsonObject &object, const char *key)
{
    const QUrl url(object.value(QLatin1String(key)).toString(), QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

} // namespace

AppInfo::AppInfo(const QString &deploymentFile, QObject *parent) : QObject(parent)
{
    QFile file(deploymentFile);
    QJsonObject object;
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        object = QJsonDocument::fromJson(file.readAll(), &error).object();
        if (error.error != QJsonParseError::NoError)
            qCCritical(lcMain, "Could not read the deployment settings %s: %s", qUtf8Printable(deploymentFile),
                       qUtf8Printable(error.errorString()));
    } else {
        qCCritical(lcMain, "Could not open the deployment settings %s", qUtf8Printable(deploymentFile));
    }
    m_supportMail = object.value(QLatin1String("supportMail")).toString();
    m_reviewUrl = webAddress(object, "reviewUrl");
    m_productSocialUrl = webAddress(object, "productSocialUrl");
    m_productSocialHandle = object.value(QLatin1String("productSocialHandle")).toString();
    m_makerSocialUrl = webAddress(object, "makerSocialUrl");
    m_makerSocialHandle = object.value(QLatin1String("makerSocialHandle")).toString();
    m_websiteUrl = webAddress(object, "websiteUrl");
    m_websiteDomain = object.value(QLatin1String("websiteDomain")).toString();
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::layoutDirectionChanged, this, &AppInfo::rightToLeftChanged);
}

bool AppInfo::isRightToLeft()
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

AppInfo *AppInfo::create(QQmlEngine *, QJSEngine *)
{
    return new AppInfo;
}

void AppInfo::setUpApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Parlune"));
    QCoreApplication::setApplicationName(QStringLiteral("Parlune"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Parlune"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARLUNE_VERSION));
    // The desktop matches the window to its desktop entry, and shows its icon.
    QGuiApplication::setDesktopFileName(QLatin1String(applicationId));
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Parlune/parlune.svg")));
}

QString AppInfo::shortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

QString AppInfo::defaultDeploymentFile()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(deploymentFileName));
    return QFile::exists(beside) ? beside : QString::fromLatin1(builtInDeploymentFile);
}

QString AppInfo::appName() const
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Parlune") : name;
}

QString AppInfo::buildNumber() const
{
    return QStringLiteral(PARLUNE_BUILD_NUMBER);
}

QString AppInfo::versionText() const
{
    return version() + QStringLiteral(" (") + buildNumber() + u')';
}

QUrl AppInfo::feedbackMailUrl(const QString &subject) const
{
    const QString subjectText = QString::fromLatin1(QUrl::toPercentEncoding(subject));
    return QUrl(QStringLiteral("mailto:%1?subject=%2").arg(m_supportMail, subjectText), QUrl::StrictMode);
}

QString AppInfo::sizeText(double bytes)
{
    return TaskListModel::sizeText(qint64(bytes));
}
