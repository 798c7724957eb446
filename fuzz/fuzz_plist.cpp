#include <QFile>

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "model/PropertyList.h"
#include "model/SettingsStore.h"

// DefaultSettings.plist as whatever bytes an installation may hold.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    const std::optional<QVariant> value = PropertyList::parse(bytes);
    const std::optional<QVariantMap> dictionary = PropertyList::parseDictionary(bytes);
    // A dictionary is exactly a list whose value is a map.
    if (dictionary.has_value() != (value && value->typeId() == QMetaType::QVariantMap))
        __builtin_trap();

    // The way the program reads it: from a file, into the settings' defaults.
    const QString path = FuzzSupport::tempFolder() + QStringLiteral("/DefaultSettings.plist");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    SettingsStore store(FuzzSupport::tempFolder() + QStringLiteral("/settings.ini"));
    if (store.registerDefaultsFromFile(path) != dictionary.has_value())
        __builtin_trap();
    if (dictionary) {
        for (auto it = dictionary->begin(); it != dictionary->end(); ++it) {
            if (store.value(it.key()) != it.value())
                __builtin_trap();
        }
    }
    return 0;
}
