#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The application's name, version and build number from its metadata, and
// the outside addresses the settings offer, from the deployment settings
// (deployment.json beside the program, else the one built in).
class AppInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QUrl logo READ logo CONSTANT)
    Q_PROPERTY(QString supportMail READ supportMail CONSTANT)
    Q_PROPERTY(QUrl reviewUrl READ reviewUrl CONSTANT)
    Q_PROPERTY(QUrl productSocialUrl READ productSocialUrl CONSTANT)
    Q_PROPERTY(QString productSocialHandle READ productSocialHandle CONSTANT)
    Q_PROPERTY(QUrl makerSocialUrl READ makerSocialUrl CONSTANT)
    Q_PROPERTY(QString makerSocialHandle READ makerSocialHandle CONSTANT)
    Q_PROPERTY(QUrl websiteUrl READ websiteUrl CONSTANT)
    Q_PROPERTY(QString websiteDomain READ websiteDomain CONSTANT)
    // The screens are laid out from right to left (the locale is written so).
    Q_PROPERTY(bool rightToLeft READ isRightToLeft NOTIFY rightToLeftChanged)

public:
    // The reverse-DNS name the desktop knows the application by: its desktop
    // entry, metainfo and icon are named after it, and it is the application
    // the session bus hears from.
    static constexpr const char *applicationId = "app.parlune.parlune";
    // The built-in deployment settings.
    static constexpr const char *builtInDeploymentFile = ":/Parlune/deployment.json";

    explicit AppInfo(const QString &deploymentFile = defaultDeploymentFile(), QObject *parent = nullptr);
    static AppInfo *create(QQmlEngine *, QJSEngine *);

    // Sets the application's name, organisation and version from the build.
    static void setUpApplication();
    // The short version string; "unknown" when the application has none.
    static QString shortVersion();
    // deployment.json beside the program when present, else the built-in one.
    static QString defaultDeploymentFile();

    QString appName() const;
    QString version() const { return shortVersion(); }
    QString buildNumber() const;
    // "0.1.0 (1)"
    QString versionText() const;
    QUrl logo() const { return QUrl(QStringLiteral("qrc:/Parlune/logo.svg")); }

    QString supportMail() const { return m_supportMail; }
    QUrl reviewUrl() const { return m_reviewUrl; }
    QUrl productSocialUrl() const { return m_productSocialUrl; }
    QString productSocialHandle() const { return m_productSocialHandle; }
    QUrl makerSocialUrl() const { return m_makerSocialUrl; }
    QString makerSocialHandle() const { return m_makerSocialHandle; }
    QUrl websiteUrl() const { return m_websiteUrl; }
    QString websiteDomain() const { return m_websiteDomain; }

    // A mailto: address for the desktop's mail client: the support address
    // with the subject, nothing else.
    Q_INVOKABLE QUrl feedbackMailUrl(const QString &subject) const;
    // A size as the screens write it: "18.4 MB", "152 MB".
    Q_INVOKABLE static QString sizeText(double bytes);
    static bool isRightToLeft();

Q_SIGNALS:
    void rightToLeftChanged();

private:
    QString m_supportMail;
    QUrl m_reviewUrl;
    QUrl m_productSocialUrl;
    QString m_productSocialHandle;
    QUrl m_makerSocialUrl;
    QString m_makerSocialHandle;
    QUrl m_websiteUrl;
    QString m_websiteDomain;
};
