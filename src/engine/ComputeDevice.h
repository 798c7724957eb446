#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// A processor the engine can run on: the CPU or a GPU that one of ggml's
// back ends (Vulkan) found.
struct ComputeDevice {
    enum class Kind {
        cpu,
        discreteGpu,
        integratedGpu,
        virtualGpu,
        // A Vulkan device that computes on the processor (Mesa's lavapipe):
        // slower than the CPU back end, so used only when named.
        softwareGpu,
        // A GPU whose kind its driver does not say.
        otherGpu
    };

    QString name; // ggml's name: "CPU", "Vulkan0"
    QString description; // the driver's: "llvmpipe (LLVM 15.0.6, 256 bits)"
    Kind kind = Kind::cpu;
    std::uint64_t memoryBytes = 0; // what the device has in all; 0 when unknown

    bool isGpu() const { return kind != Kind::cpu; }
    // "Vulkan0 (Radeon RX 6600)", or "CPU".
    QString displayName() const;
    // "CPU", "discrete GPU", …, as the command-line tool lists them.
    static QString kindText(Kind kind);

    friend bool operator==(const ComputeDevice &, const ComputeDevice &) = default;
};

// Which device a run uses, as the user chose: automatically, the CPU, or a
// device by its name or description (any letter case).
namespace ProcessorChoice {
inline constexpr auto automatic = "auto";
inline constexpr auto cpu = "cpu";

// Automatic: the first discrete GPU, then the first integrated (or virtual,
// or unknown) one, then the CPU; never a software GPU. Nullopt for a name
// that matches no device.
std::optional<ComputeDevice> choose(const QString &choice, const QList<ComputeDevice> &devices);
} // namespace ProcessorChoice
