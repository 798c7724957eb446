#include "ComputeDevice.h"

QString ComputeDevice::displayName() const
{
    if (kind == Kind::cpu || description.isEmpty() || description == name)
        return name;
    return name + QLatin1String(" (") + description + u')';
}

QString ComputeDevice::kindText(Kind kind)
{
    switch (kind) {
    case Kind::cpu: return QStringLiteral("CPU");
    case Kind::discreteGpu: return QStringLiteral("discrete GPU");
    case Kind::integratedGpu: return QStringLiteral("integrated GPU");
    case Kind::virtualGpu: return QStringLiteral("virtual GPU");
    case Kind::softwareGpu: return QStringLiteral("GPU on the CPU");
    case Kind::otherGpu: return QStringLiteral("GPU");
    }
    return {};
}

namespace {

std::optional<ComputeDevice> firstOf(const QList<ComputeDevice> &devices,
                                     std::initializer_list<ComputeDevice::Kind> kinds)
{
    for (const ComputeDevice::Kind kind : kinds) {
        for (const ComputeDevice &device : devices) {
            if (device.kind == kind)
                return device;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<ComputeDevice> ProcessorChoice::choose(const QString &choice, const QList<ComputeDevice> &devices)
{
    using Kind = ComputeDevice::Kind;
    const QString wanted = choice.trimmed();
    if (wanted.isEmpty() || wanted.compare(QLatin1String(automatic), Qt::CaseInsensitive) == 0) {
        if (auto gpu = firstOf(devices, {Kind::discreteGpu, Kind::integratedGpu, Kind::virtualGpu, Kind::otherGpu}))
            return gpu;
        return firstOf(devices, {Kind::cpu});
    }
    if (wanted.compare(QLatin1String(cpu), Qt::CaseInsensitive) == 0)
        return firstOf(devices, {Kind::cpu});
    for (const ComputeDevice &device : devices) {
        if (device.name.compare(wanted, Qt::CaseInsensitive) == 0
            || device.description.compare(wanted, Qt::CaseInsensitive) == 0)
            return device;
    }
    return std::nullopt;
}
