#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class ModelCatalog;

// The engine's two model files and where they were found. The folders are
// searched in this order:
//   1. PARLUNE_MODELS_DIR, when set;
//   2. "models" next to the program (a build);
//   3. the user's data folder, $XDG_DATA_HOME/Parlune/models
//      (~/.local/share/Parlune/models), where downloads go;
//   4. share/parlune/models of the install tree the program sits in
//      ("../share/parlune/models" from it), wherever the tree was moved;
//   5. the same under the prefix the program was configured for;
//   6. /usr/share/parlune/models.
struct ModelResources {
    static constexpr const char *speechModelName = "ggml-base-q5_1.bin";
    static constexpr const char *vadModelName = "ggml-silero-v5.1.2.bin";

    std::optional<QString> speechModel;
    std::optional<QString> vadModel;
    // The speech model asked for: its file name, and its catalogue name when
    // it came from the catalogue (else empty).
    QString speechFile = QString::fromLatin1(speechModelName);
    QString speechName = QString();
    // Detection was turned off on purpose (parlune-cli --no-vad), rather than
    // its model missing.
    bool voiceActivityOff = false;
    // Where the engine runs: a ProcessorChoice (Preference::processor).
    QString processor = QStringLiteral("auto");
    // Starting the engine lists every device, for the settings' chooser
    // (WhisperContext::loadedDevices); off, a run that needs no GPU starts
    // no GPU driver.
    bool listsDevices = true;

    friend bool operator==(const ModelResources &, const ModelResources &) = default;

    // The models of the user's choice (Preference::speechModel), looked up
    // now; main thread only.
    static ModelResources current();
    // A choice is a catalogue name or the path of a model file.
    static ModelResources forChoice(const QString &choice, const ModelCatalog &catalog);
    // The folders searched, in order, without repeats.
    static QStringList searchFolders();
    // Where downloaded models go: the user's data folder.
    static QString downloadFolder();
    // The first folder's file of that name.
    static std::optional<QString> findFile(const QStringList &folders, const QString &fileName);
    // The first folder holding each file.
    static ModelResources lookUp(const QStringList &folders,
                                 const QString &speechFile = QString::fromLatin1(speechModelName),
                                 const QString &vadFile = QString::fromLatin1(vadModelName));
};
