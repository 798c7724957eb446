#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AppInfo.h"
#include "support/TestSupport.h"

namespace {

TEST(AppInfoTest, BuiltInDeploymentSettings)
{
    const AppInfo info(QString::fromLatin1(AppInfo::builtInDeploymentFile));
    EXPECT_FALSE(info.supportMail().isEmpty());
    EXPECT_TRUE(info.reviewUrl().isValid());
    EXPECT_EQ(info.websiteUrl().scheme(), QStringLiteral("https"));
    EXPECT_FALSE(info.websiteDomain().isEmpty());
    EXPECT_FALSE(info.productSocialHandle().isEmpty());
    EXPECT_FALSE(info.makerSocialHandle().isEmpty());
}

TEST(AppInfoTest, FeedbackMailCarriesOnlyTheEncodedSubject)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("deployment.json"));
    TestSupport::writeFile(file, R"({"supportMail": "help@example.org", "reviewUrl": "not a url"})");
    const AppInfo info(file);
    EXPECT_EQ(info.feedbackMailUrl(QStringLiteral("Bug Report")).toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:help@example.org?subject=Bug%20Report"));
    EXPECT_EQ(info.feedbackMailUrl(QStringLiteral("Feature Request & more?")).toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:help@example.org?subject=Feature%20Request%20%26%20more%3F"));
    // An address that cannot be formed opens nothing.
    EXPECT_TRUE(info.reviewUrl().isEmpty());
    EXPECT_TRUE(info.websiteUrl().isEmpty());
}

TEST(AppInfoTest, VersionTextAndUnknownVersion)
{
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(AppInfo::shortVersion(), QStringLiteral("unknown"));
    AppInfo::setUpApplication();
    const AppInfo info(QString::fromLatin1(AppInfo::builtInDeploymentFile));
    EXPECT_EQ(info.version(), QStringLiteral(PARLUNE_VERSION));
    EXPECT_EQ(info.versionText(), QStringLiteral(PARLUNE_VERSION " (" PARLUNE_BUILD_NUMBER ")"));
    EXPECT_EQ(info.appName(), QStringLiteral("Parlune"));
    QCoreApplication::setApplicationVersion(before);
}

} // namespace
