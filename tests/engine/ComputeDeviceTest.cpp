/*
 * Checks how a processor setting picks one of the found devices, and how a device shows itself to
 * the user. The devices are made by hand in the unnamed namespace, so the expected picks do not
 * depend on the machine that runs the test. The first two tests hand ProcessorChoice::choose a
 * string and a device list and compare the name of what comes back; the third asks the devices
 * themselves.
 */
#include <gtest/gtest.h>

#include "engine/ComputeDevice.h"

namespace {

using Kind = ComputeDevice::Kind;

ComputeDevice device(const char *name, Kind kind, const char *description = "")
{
    return {QString::fromLatin1(name), QString::fromLatin1(description), kind, 0};
}

const ComputeDevice cpu = device("CPU", Kind::cpu, "Intel Xeon");
const ComputeDevice lavapipe = device("Vulkan0", Kind::softwareGpu, "llvmpipe (LLVM 15.0.6, 256 bits)");
const ComputeDevice integrated = device("Vulkan1", Kind::integratedGpu, "Intel UHD 770");
const ComputeDevice discrete = device("Vulkan2", Kind::discreteGpu, "Radeon RX 6600");

} // namespace

TEST(ComputeDeviceTest, automaticTakesADiscreteThenAnIntegratedGpuAndNeverASoftwareOne)
{
    struct Case {
        QList<ComputeDevice> devices;
        QString expected;
    };
    // The kind decides, not the place in the list: a discrete GPU wins whether it stands before or
    // after the integrated one. A GPU of kind otherGpu still goes before the CPU.
    const Case cases[] = {
        {{cpu}, QStringLiteral("CPU")},
        {{cpu, lavapipe}, QStringLiteral("CPU")},
        {{cpu, lavapipe, integrated}, QStringLiteral("Vulkan1")},
        {{cpu, lavapipe, integrated, discrete}, QStringLiteral("Vulkan2")},
        {{cpu, discrete, integrated}, QStringLiteral("Vulkan2")},
        {{cpu, device("Vulkan0", Kind::otherGpu)}, QStringLiteral("Vulkan0")},
    };
    for (const Case &c : cases) {
        for (const QString &choice : {QStringLiteral("auto"), QStringLiteral("AUTO"), QString()}) {
            const std::optional<ComputeDevice> chosen = ProcessorChoice::choose(choice, c.devices);
            ASSERT_TRUE(chosen) << qPrintable(c.expected);
            EXPECT_EQ(chosen->name, c.expected) << qPrintable(choice);
        }
    }
}

TEST(ComputeDeviceTest, aDeviceIsNamedByItsNameOrDescriptionInAnyCase)
{
    const QList<ComputeDevice> devices{cpu, lavapipe, integrated, discrete};
    // Blanks around the name are ignored, but a description has to match in full: "llvmpipe" is
    // just the start of lavapipe's description and finds nothing.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("cpu"), QStringLiteral("CPU")},
        {QStringLiteral("CPU"), QStringLiteral("CPU")},
        {QStringLiteral("vulkan0"), QStringLiteral("Vulkan0")},
        {QStringLiteral(" Vulkan1 "), QStringLiteral("Vulkan1")},
        {QStringLiteral("radeon rx 6600"), QStringLiteral("Vulkan2")},
        {QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"), QStringLiteral("Vulkan0")},
        {QStringLiteral("Vulkan7"), std::nullopt},
        {QStringLiteral("llvmpipe"), std::nullopt},
    };
    for (const auto &[choice, expected] : cases) {
        const std::optional<ComputeDevice> chosen = ProcessorChoice::choose(choice, devices);
        EXPECT_EQ(chosen ? std::optional(chosen->name) : std::nullopt, expected) << qPrintable(choice);
    }
}

TEST(ComputeDeviceTest, aDeviceShowsItsNameWithTheDriversDescription)
{
    // The CPU shows no description although it has one, "Intel Xeon".
    EXPECT_EQ(cpu.displayName(), QStringLiteral("CPU"));
    EXPECT_EQ(discrete.displayName(), QStringLiteral("Vulkan2 (Radeon RX 6600)"));
    EXPECT_EQ(device("Vulkan3", Kind::otherGpu).displayName(), QStringLiteral("Vulkan3"));
    EXPECT_FALSE(cpu.isGpu());
    // A software GPU counts as a GPU here, even though the automatic choice passes over it.
    EXPECT_TRUE(lavapipe.isGpu());
}
