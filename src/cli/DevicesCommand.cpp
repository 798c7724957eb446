/*
 * Lists the compute devices as tab-separated lines and checks a device value against such a list.
 * run sends the listing through CliSupport's result channel; choiceFor turns what the user typed
 * into the engine's spelling, and namesDevice tells beforehand whether that needs a device list.
 */
#include "DevicesCommand.h"

#include "CliSupport.h"
#include "engine/ModelCatalog.h"
#include "engine/WhisperContext.h"

int DevicesCommand::run()
{
    if (!CliSupport::writeResult(listing(WhisperContext::devices()))) {
        CliSupport::printError(
            QStringLiteral("standard output could not be written: %1").arg(CliSupport::resultError()));
        return exitFailure;
    }
    return exitSuccess;
}

QByteArray DevicesCommand::listing(const QList<ComputeDevice> &devices)
{
    QByteArray list;
    for (const ComputeDevice &device : devices) {
        // A size of zero is shown as "-", so the column is never empty.
        const QString memory =
            device.memoryBytes > 0 ? ModelCatalog::sizeText(qint64(device.memoryBytes)) : QStringLiteral("-");
        list += (device.name + u'\t' + ComputeDevice::kindText(device.kind) + u'\t' + memory + u'\t'
                 + (device.description.isEmpty() ? device.name : device.description) + u'\n')
                    .toUtf8();
    }
    return list;
}

bool DevicesCommand::namesDevice(const QString &value)
{
    // Trimmed and compared as in choiceFor, so the two agree: " CPU " needs no list. An empty
    // value counts as a name here and is then refused by choiceFor.
    const QString wanted = value.trimmed();
    return wanted.compare(QLatin1String(ProcessorChoice::automatic), Qt::CaseInsensitive) != 0
           && wanted.compare(QLatin1String(ProcessorChoice::cpu), Qt::CaseInsensitive) != 0;
}

std::optional<QString> DevicesCommand::choiceFor(const QString &value, const QList<ComputeDevice> &devices,
                                                 QString *error)
{
    const QString wanted = value.trimmed();
    // The two fixed choices are settled before devices is looked at, so the list may be empty for
    // them.
    if (wanted.compare(QLatin1String(ProcessorChoice::automatic), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(ProcessorChoice::automatic);
    if (wanted.compare(QLatin1String(ProcessorChoice::cpu), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(ProcessorChoice::cpu);
    // Empty would read as automatic in the engine; here it is a slip.
    if (const std::optional<ComputeDevice> device =
            wanted.isEmpty() ? std::nullopt : ProcessorChoice::choose(wanted, devices))
        return device->name;
    if (error)
        *error = QStringLiteral("no device \"%1\" (see parlune-cli devices)").arg(value);
    return std::nullopt;
}
