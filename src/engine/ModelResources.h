#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the engine's two model files are: a "models" folder next to the
// program, then the install prefix's share/parlune/models; PARLUNE_MODELS_DIR
// replaces both.
struct ModelResources {
    static constexpr const char *speechModelName = "ggml-base-q5_1.bin";
    static constexpr const char *vadModelName = "ggml-silero-v5.1.2.bin";

    std::optional<QString> speechModel;
    std::optional<QString> vadModel;

    // Looked up once per process.
    static const ModelResources &shared();
    // The folders searched, in order.
    static QStringList searchFolders();
    // The first folder holding each file.
    static ModelResources lookUp(const QStringList &folders);
};
