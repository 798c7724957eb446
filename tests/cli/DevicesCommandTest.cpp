/*
 * Checks how compute devices are listed and chosen, first by calling DevicesCommand directly on a
 * fixed list and then by starting the built program. The in-process tests share that list, so
 * their expected rows and choices follow from its three entries. The last test goes through run(),
 * which hands back the exit status and both output streams.
 */
#include <QProcess>

#include <gtest/gtest.h>

#include "cli/DevicesCommand.h"

namespace {

using Kind = ComputeDevice::Kind;

// The sizes cover the three forms of the memory column: 24ull << 30 prints as "24 GB", 2ull << 30
// as "2.0 GB" with a decimal, and 0 as "-".
const QList<ComputeDevice> devices{
    {QStringLiteral("CPU"), QStringLiteral("AMD EPYC"), Kind::cpu, 24ull << 30},
    {QStringLiteral("Vulkan0"), QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"), Kind::softwareGpu, 2ull << 30},
    {QStringLiteral("Vulkan1"), QStringLiteral("Radeon RX 6600"), Kind::discreteGpu, 0},
};

struct Result {
    int status = -1;
    QString out;
    QString err;
};

// A program still running after 60 seconds is killed and reaped, and the default Result comes
// back; its status of -1 matches none of the statuses expected below.
Result run(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(PARLUNE_CLI), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(DevicesCommandTest, eachDeviceIsALineOfNameKindMemoryAndDescription)
{
    EXPECT_EQ(DevicesCommand::listing(devices),
              QByteArray("CPU\tCPU\t24 GB\tAMD EPYC\n"
                         "Vulkan0\tGPU on the CPU\t2.0 GB\tllvmpipe (LLVM 15.0.6, 256 bits)\n"
                         "Vulkan1\tdiscrete GPU\t-\tRadeon RX 6600\n"));
}

TEST(DevicesCommandTest, aDeviceOptionTakesAutoCpuOrAName)
{
    // Case is ignored, and the answer is the list's own device name: "radeon rx 6600" matches a
    // description and gives "Vulkan1".
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("auto"), QStringLiteral("auto")},
        {QStringLiteral("Auto"), QStringLiteral("auto")},
        {QStringLiteral("CPU"), QStringLiteral("cpu")},
        {QStringLiteral("vulkan0"), QStringLiteral("Vulkan0")},
        {QStringLiteral("radeon rx 6600"), QStringLiteral("Vulkan1")},
        {QStringLiteral("Vulkan9"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[value, expected] : cases) {
        QString error;
        EXPECT_EQ(DevicesCommand::choiceFor(value, devices, &error), expected) << qPrintable(value);
        // An error text comes exactly when there is no choice.
        EXPECT_EQ(error.isEmpty(), expected.has_value()) << qPrintable(error);
        // Automatic and the CPU are taken without asking for the devices.
        const bool generic = expected == QStringLiteral("auto") || expected == QStringLiteral("cpu");
        EXPECT_EQ(DevicesCommand::namesDevice(value), !generic) << qPrintable(value);
        if (generic) {
            EXPECT_EQ(DevicesCommand::choiceFor(value, {}, &error), expected) << qPrintable(value);
        }
    }
}

TEST(DevicesCommandTest, theToolListsTheDevicesAndRefusesAnUnknownOne)
{
    const Result listed = run({QStringLiteral("devices")});
    EXPECT_EQ(listed.status, 0) << qPrintable(listed.err);
    EXPECT_TRUE(listed.out.startsWith(QStringLiteral("CPU\tCPU\t"))) << qPrintable(listed.out);
    EXPECT_EQ(run({QStringLiteral("devices"), QStringLiteral("extra")}).status, 2);

    const Result refused = run({QStringLiteral("transcribe"), QStringLiteral("--device"), QStringLiteral("Vulkan99"),
                                QStringLiteral("a.wav")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("no device \"Vulkan99\" (see parlune-cli devices)")))
        << qPrintable(refused.err);
}
