#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "engine/ComputeDevice.h"
#include "engine/ModelCatalog.h"
#include "engine/ModelResources.h"

class ModelDownload;
class Preference;
class TranscriptionQueue;

// The speech models the user can pick from: each catalogued one with its
// size and whether it is installed, the one in use, and the download that
// brings one (with the voice-activity model when that is missing too). A
// model that arrives while the engine has none, or that is the chosen one,
// starts the engine without a restart; so does a choice of another model.
// One download at a time, on this (the main) thread; it belongs to this
// object, and one still running when it goes keeps its part for next time.
class ModelLibrary : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("MainScreenModel.models is the application's model library.")
    // The file the engine misses, when it misses its speech model.
    Q_PROPERTY(QString missingFile READ missingFile NOTIFY stateChanged)
    // The size of the missing model's download ("57 MB"); empty when it cannot be downloaded.
    Q_PROPERTY(QString missingDownloadSize READ missingDownloadSize NOTIFY stateChanged)
    Q_PROPERTY(QString chosenName READ chosenName NOTIFY stateChanged)
    // The speech model file the engine runs on (its full path); empty while
    // the engine has none or is loading one.
    Q_PROPERTY(QString fileInUse READ fileInUse NOTIFY stateChanged)
    // The engine runs without voice-activity detection because its model is
    // not installed (not because it was turned off).
    Q_PROPERTY(bool voiceActivityMissing READ isVoiceActivityMissing NOTIFY stateChanged)
    // The voice-activity model's file name, as the settings name it.
    Q_PROPERTY(QString voiceActivityFile READ voiceActivityFile CONSTANT)
    Q_PROPERTY(bool downloading READ isDownloading NOTIFY stateChanged)
    Q_PROPERTY(QString downloadingName READ downloadingName NOTIFY stateChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY progressChanged)
    // "12 MB of 57 MB · 1:05 left"
    Q_PROPERTY(QString downloadProgressText READ downloadProgressText NOTIFY progressChanged)
    // Why the last download or removal failed; empty after a success.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // The settings' "Processor" choice: "auto", "cpu" and each GPU the engine
    // found by name, with the texts shown for them, and the one chosen.
    Q_PROPERTY(QStringList processorChoices READ processorChoices NOTIFY processorsChanged)
    Q_PROPERTY(QStringList processorTexts READ processorTexts NOTIFY processorsChanged)
    Q_PROPERTY(int processorIndex READ processorIndex NOTIFY processorsChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        SizeTextRole,
        InstalledRole,
        ChosenRole,
        DownloadingRole,
        ProgressRole, // of its download, 0 to 1
        CanDownloadRole, // not installed, and no download running
        RemovableRole, // installed in the user's data folder, and not the one in use
    };
    Q_ENUM(Role)

    ModelLibrary(TranscriptionQueue *queue, Preference *preference, QObject *parent = nullptr);
    ~ModelLibrary() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString missingFile() const;
    QString missingDownloadSize() const;
    QString chosenName() const { return m_resources.speechName; }
    QString fileInUse() const;
    bool isVoiceActivityMissing() const;
    QString voiceActivityFile() const;
    bool isDownloading() const { return m_download != nullptr; }
    QString downloadingName() const;
    double downloadProgress() const;
    QString downloadProgressText() const;
    QString errorText() const { return m_errorText; }

    // Downloads the named model (and the voice-activity model if missing);
    // the one missing from the engine when the name is empty.
    Q_INVOKABLE void download(const QString &name = QString());
    // Stops the download and removes what it brought so far.
    Q_INVOKABLE void cancelDownload();
    // A downloaded model that is not in use leaves the disk.
    Q_INVOKABLE void remove(const QString &name);
    // The model used from the next task on: a catalogue name, installed.
    Q_INVOKABLE void choose(const QString &name);
    // A model file of the user's own, used where it is. It becomes the
    // choice only once the engine has loaded it: a file that is no speech
    // model leaves the earlier choice (and its engine) as they were, and
    // errorText says what the file is.
    Q_INVOKABLE void chooseFile(const QUrl &url);

    QStringList processorChoices() const;
    QStringList processorTexts() const;
    int processorIndex() const;
    // Where the engine runs from the next task on: one of processorChoices.
    // The engine starts again on it.
    Q_INVOKABLE void chooseProcessor(const QString &choice);

Q_SIGNALS:
    void stateChanged();
    void progressChanged();
    void processorsChanged();

private:
    void refresh();
    void startNext();
    void downloadProgressed();
    void downloadEnded();
    // Loads the engine with the chosen models, or with those of a file being tried.
    void reloadEngine();
    void loadEngine(const ModelResources &resources);
    void engineReloaded(bool succeeded);
    // The devices the engine found, once it has looked.
    void refreshProcessors();
    int processorIndexIn(const QStringList &choices) const;
    std::optional<QString> installedPath(const CatalogModel &model) const;

    TranscriptionQueue *m_queue;
    Preference *m_preference;
    ModelCatalog m_catalog;
    QList<CatalogModel> m_speechModels;
    QStringList m_folders;
    ModelResources m_resources;
    QList<CatalogModel> m_pending;
    ModelDownload *m_download = nullptr;
    // The model the user asked for by this download, used once it is there.
    QString m_wanted;
    // A model file being tried: the choice once the engine has loaded it.
    QString m_trial;
    QString m_errorText;
    QList<ComputeDevice> m_devices;
};
