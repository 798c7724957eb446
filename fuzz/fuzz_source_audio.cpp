#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "model/SourceAudio.h"

// The stored "sourceAudio" preference as whatever bytes the settings file holds.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<SourceAudio> language = SourceAudio::fromJson(FuzzSupport::bytes(data, size));
    if (!language)
        return 0;
    (void)language->displayName();
    // What was read is written back as it was.
    const std::optional<SourceAudio> again = SourceAudio::fromJson(language->toJson());
    if (!again || !(*again == *language))
        __builtin_trap();
    return 0;
}
