#pragma once

#include <QString>

#include <optional>

// Reads a model file's structure before whisper.cpp loads it. whisper.cpp
// trusts its input: a file cut short, an unknown weight type or a zero head
// count ends the process (an assertion, an uncaught exception, a division by
// zero) instead of returning an error. A file that passes here has a header
// with dimensions the engine can compute in the memory at hand and every
// tensor the engine expects, whole.
namespace ModelFileCheck {

enum class Kind {
    speech,
    voiceActivity
};

// Why the file cannot be loaded as a model of that kind, or nothing. Reads
// only a regular file (a FIFO or a device is refused without being opened).
std::optional<QString> problem(const QString &path, Kind kind);

// A speech model without any tensor loads and transcribes nothing: the shared
// empty test model is one. It is refused unless PARLUNE_ACCEPT_EMPTY_MODEL=1
// (set for the tests) asks for it.
bool emptyModelsAccepted();

// Dimensions past what the engine can compute are refused unless
// PARLUNE_ACCEPT_UNBOUNDED_MODEL=1 (set by the tests that show the program
// outliving a model that fails inside the engine) asks for them; the
// structure is checked all the same.
bool unboundedModelsAccepted();

} // namespace ModelFileCheck
