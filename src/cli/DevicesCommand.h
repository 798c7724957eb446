#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "engine/ComputeDevice.h"

// `parlune-cli devices`: the devices the engine can run on, one a line: its
// name (what --device takes), its kind, its memory and the driver's
// description. `--device`'s check against the same list.
namespace DevicesCommand {

// Returns the exit status.
int run();
// The lines `devices` prints.
QByteArray listing(const QList<ComputeDevice> &devices);
// `--device`'s value as the engine takes it: auto, cpu or a device's name
// (or description, any case). Nullopt, with the reason, for one that names
// no device.
std::optional<QString> choiceFor(const QString &value, const QList<ComputeDevice> &devices, QString *error);
// Whether choiceFor needs the devices for this value: auto and cpu do not,
// and listing them starts every GPU driver.
bool namesDevice(const QString &value);

} // namespace DevicesCommand
