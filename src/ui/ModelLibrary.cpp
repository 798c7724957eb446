#include "ModelLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "engine/ModelDownload.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "engine/WhisperContext.h"
#include "model/Log.h"
#include "model/Preference.h"
#include "model/ProgressEstimate.h"

ModelLibrary::ModelLibrary(TranscriptionQueue *queue, Preference *preference, QObject *parent)
    : QAbstractListModel(parent),
      m_queue(queue),
      m_preference(preference)
{
    QString error;
    m_catalog = ModelCatalog::load(&error);
    if (!error.isEmpty())
        qCCritical(lcMain, "Model catalogue unreadable: %s", qUtf8Printable(Log::privateValue(error)));
    m_speechModels = m_catalog.speechModels();
    connect(m_preference, &Preference::speechModelChanged, this, &ModelLibrary::refresh);
    connect(m_preference, &Preference::processorChanged, this, &ModelLibrary::processorsChanged);
    // Loading an engine loads the back ends, which find the devices.
    connect(m_queue, &TranscriptionQueue::engineReloaded, this, &ModelLibrary::refreshProcessors);
    connect(m_queue, &TranscriptionQueue::engineReloaded, this, &ModelLibrary::engineReloaded);
    // The file in use is known once the engine runs.
    connect(m_queue, &TranscriptionQueue::engineErrorChanged, this, &ModelLibrary::stateChanged);
    connect(m_queue, &TranscriptionQueue::engineLoadingChanged, this, &ModelLibrary::stateChanged);
    refresh();
    refreshProcessors();
}

ModelLibrary::~ModelLibrary()
{
    // A download still running keeps its part for the next start.
    delete m_download;
}

int ModelLibrary::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_speechModels.size());
}

QVariant ModelLibrary::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CatalogModel &model = m_speechModels.at(index.row());
    const bool chosen = model.name == chosenName();
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return model.name;
    case SizeTextRole: {
        // An installed file says its own size: one found under a catalogue
        // name need not be the catalogue's file ("57 MB" for an 8 MB file).
        const std::optional<QString> path = installedPath(model);
        return ModelCatalog::sizeText(path ? QFileInfo(*path).size() : model.bytes);
    }
    case InstalledRole: return installedPath(model).has_value();
    case ChosenRole: return chosen;
    case DownloadingRole: return m_download && m_download->model().name == model.name;
    case ProgressRole: return m_download && m_download->model().name == model.name ? m_download->fraction() : 0.0;
    case CanDownloadRole: return !m_download && !installedPath(model);
    case RemovableRole: {
        const std::optional<QString> path = installedPath(model);
        return !chosen && path
               && QFileInfo(*path).absolutePath() == QDir(ModelResources::downloadFolder()).absolutePath();
    }
    }
    return {};
}

QHash<int, QByteArray> ModelLibrary::roleNames() const
{
    return {{NameRole, "name"},
            {SizeTextRole, "sizeText"},
            {InstalledRole, "installed"},
            {ChosenRole, "chosen"},
            {DownloadingRole, "downloading"},
            {ProgressRole, "progress"},
            {CanDownloadRole, "canDownload"},
            {RemovableRole, "removable"}};
}

QString ModelLibrary::missingFile() const
{
    return m_resources.speechModel ? QString() : m_resources.speechFile;
}

QString ModelLibrary::missingDownloadSize() const
{
    if (m_resources.speechModel)
        return {};
    const std::optional<CatalogModel> model = m_catalog.find(m_resources.speechName);
    // Without a checksum the download would be refused: it is not offered.
    return model && !model->sha256.isEmpty() ? ModelCatalog::sizeText(model->bytes) : QString();
}

QString ModelLibrary::fileInUse() const
{
    if (m_queue->hasEngineError() || m_queue->isEngineLoading() || !m_queue->transcriptionController())
        return {};
    return m_resources.speechModel.value_or(QString());
}

bool ModelLibrary::isVoiceActivityMissing() const
{
    return !fileInUse().isEmpty() && !m_resources.vadModel && !m_resources.voiceActivityOff;
}

QString ModelLibrary::voiceActivityFile() const
{
    const std::optional<CatalogModel> vad = m_catalog.vadModel();
    return vad ? vad->file : QString::fromLatin1(ModelResources::vadModelName);
}

QString ModelLibrary::downloadingName() const
{
    return m_download ? m_download->model().name : QString();
}

double ModelLibrary::downloadProgress() const
{
    return m_download ? m_download->fraction() : 0;
}

QString ModelLibrary::downloadProgressText() const
{
    if (!m_download)
        return {};
    //: a download's progress: "12 MB of 57 MB"
    QString text =
        tr("%1 of %2").arg(ModelCatalog::sizeText(m_download->received()), ModelCatalog::sizeText(m_download->total()));
    if (const std::optional<qint64> left = m_download->secondsLeft())
        //: appended to a download's progress: the time left, "1:05"
        text += tr(" · %1 left").arg(ProgressEstimate::countdownText(*left));
    return text;
}

void ModelLibrary::download(const QString &name)
{
    if (m_download)
        return;
    const std::optional<CatalogModel> model = m_catalog.find(name.isEmpty() ? m_resources.speechName : name);
    if (!model) {
        m_errorText = tr("The model %1 is not in the catalogue.").arg(name.isEmpty() ? missingFile() : name);
        Q_EMIT stateChanged();
        return;
    }
    m_errorText.clear();
    m_wanted = model->name;
    m_pending = {*model};
    // The voice-activity model comes with the first speech model.
    const std::optional<CatalogModel> vad = m_catalog.vadModel();
    if (vad && !installedPath(*vad) && !m_pending.contains(*vad))
        m_pending.append(*vad);
    startNext();
}

void ModelLibrary::startNext()
{
    m_download =
        new ModelDownload(m_pending.takeFirst(), ModelResources::downloadFolder(), m_catalog.isBuiltIn(), this);
    connect(m_download, &ModelDownload::progressChanged, this, &ModelLibrary::downloadProgressed);
    // Queued: a download can end inside its own start().
    connect(m_download, &ModelDownload::finished, this, &ModelLibrary::downloadEnded, Qt::QueuedConnection);
    m_download->start();
    refresh();
}

void ModelLibrary::downloadProgressed()
{
    const QString name = downloadingName();
    for (qsizetype row = 0; row < m_speechModels.size(); ++row) {
        if (m_speechModels.at(row).name == name)
            Q_EMIT dataChanged(index(int(row)), index(int(row)), {ProgressRole});
    }
    Q_EMIT progressChanged();
}

void ModelLibrary::downloadEnded()
{
    ModelDownload *ended = m_download;
    m_download = nullptr;
    ended->deleteLater();
    const bool arrived = QFileInfo(ended->targetPath()).isFile();
    if (!arrived)
        m_errorText = ended->errorText();
    if (arrived && !m_pending.isEmpty()) {
        startNext();
        return;
    }
    m_pending.clear();
    const QString wanted = std::exchange(m_wanted, QString());
    const std::optional<CatalogModel> model = m_catalog.find(wanted);
    refresh();
    // A speech model that is there now starts the engine when the engine
    // has none or was waiting for this one.
    if (model && installedPath(*model) && (wanted == chosenName() || m_queue->hasEngineError())) {
        if (wanted != chosenName())
            m_preference->setSpeechModel(wanted);
        reloadEngine();
    }
    Q_EMIT progressChanged();
}

void ModelLibrary::cancelDownload()
{
    m_pending.clear();
    m_wanted.clear();
    if (m_download)
        m_download->cancel();
}

void ModelLibrary::remove(const QString &name)
{
    const qsizetype row = std::distance(
        m_speechModels.cbegin(), std::find_if(m_speechModels.cbegin(), m_speechModels.cend(),
                                              [&name](const CatalogModel &model) { return model.name == name; }));
    if (row == m_speechModels.size() || !data(index(int(row)), RemovableRole).toBool())
        return;
    QFile file(*installedPath(m_speechModels.at(row)));
    m_errorText = file.remove() ? QString() : tr("The model %1 cannot be removed: %2").arg(name, file.errorString());
    refresh();
}

void ModelLibrary::choose(const QString &name)
{
    const std::optional<CatalogModel> model = m_catalog.find(name);
    if (!model || !installedPath(*model) || name == chosenName())
        return;
    m_preference->setSpeechModel(name);
    reloadEngine();
}

void ModelLibrary::chooseFile(const QUrl &url)
{
    const QFileInfo file(url.toLocalFile());
    if (!file.isFile()) {
        m_errorText = tr("The file %1 cannot be read.").arg(url.toLocalFile());
        Q_EMIT stateChanged();
        return;
    }
    m_errorText.clear();
    // A file that is a catalogued model in one of the folders is chosen by its name.
    const std::optional<CatalogModel> catalogued = m_catalog.findFile(file.fileName());
    const bool isCatalogued = catalogued && installedPath(*catalogued) == file.absoluteFilePath();
    m_trial = isCatalogued ? catalogued->name : file.absoluteFilePath();
    ModelResources resources = ModelResources::forChoice(m_trial, m_catalog);
    resources.processor = m_preference->processor();
    loadEngine(resources);
    Q_EMIT stateChanged();
}

void ModelLibrary::reloadEngine()
{
    // A later choice replaces a file still being tried.
    m_trial.clear();
    refresh();
    loadEngine(m_resources);
}

void ModelLibrary::loadEngine(const ModelResources &resources)
{
    // Runs on the queue's loading thread: it takes the paths, never this object.
    m_queue->reloadEngine([resources] { return std::make_shared<TranscriptionController>(resources); });
}

void ModelLibrary::engineReloaded(bool succeeded)
{
    if (m_trial.isEmpty())
        return;
    const QString trial = std::exchange(m_trial, QString());
    if (succeeded) {
        // Stored only now: a file that does not load is never the choice, not after a restart either.
        m_preference->setSpeechModel(trial);
        // The same choice again changes no preference, but its files may have changed.
        refresh();
        return;
    }
    // The engine's reason names the file and says what it is ("a voice-activity model").
    m_errorText = m_queue->engineErrorText();
    qCWarning(lcMain, "The chosen model file cannot be used; the earlier choice stays");
    reloadEngine();
}

QStringList ModelLibrary::processorChoices() const
{
    QStringList choices{QLatin1String(ProcessorChoice::automatic), QLatin1String(ProcessorChoice::cpu)};
    for (const ComputeDevice &device : m_devices) {
        if (device.isGpu())
            choices.append(device.name);
    }
    // A device chosen earlier that is not there now stays visible as chosen.
    if (processorIndexIn(choices) < 0)
        choices.append(m_preference->processor());
    return choices;
}

QStringList ModelLibrary::processorTexts() const
{
    QStringList texts;
    for (const QString &choice : processorChoices()) {
        if (choice == QLatin1String(ProcessorChoice::automatic)) {
            //: settings, Processor: the engine picks a GPU when there is one, else the CPU
            texts.append(tr("Automatic"));
        } else if (choice == QLatin1String(ProcessorChoice::cpu)) {
            //: settings, Processor: the engine computes on the main processor
            texts.append(tr("CPU"));
        } else {
            const auto device = std::find_if(m_devices.cbegin(), m_devices.cend(),
                                             [&choice](const ComputeDevice &d) { return d.name == choice; });
            //: settings, Processor: a device chosen earlier that the engine does not find now
            texts.append(device != m_devices.cend() ? device->displayName() : tr("%1 (not found)").arg(choice));
        }
    }
    return texts;
}

int ModelLibrary::processorIndex() const
{
    return processorIndexIn(processorChoices());
}

int ModelLibrary::processorIndexIn(const QStringList &choices) const
{
    const QString chosen = m_preference->processor();
    const auto found = std::find_if(choices.cbegin(), choices.cend(), [&chosen](const QString &choice) {
        return choice.compare(chosen, Qt::CaseInsensitive) == 0;
    });
    return found == choices.cend() ? -1 : int(std::distance(choices.cbegin(), found));
}

void ModelLibrary::chooseProcessor(const QString &choice)
{
    if (!processorChoices().contains(choice) || processorIndexIn({choice}) == 0)
        return;
    m_preference->setProcessor(choice);
    reloadEngine();
}

void ModelLibrary::refreshProcessors()
{
    QList<ComputeDevice> devices = WhisperContext::loadedDevices();
    if (devices == m_devices)
        return;
    m_devices = std::move(devices);
    Q_EMIT processorsChanged();
}

void ModelLibrary::refresh()
{
    m_folders = ModelResources::searchFolders();
    m_resources = ModelResources::forChoice(m_preference->speechModel(), m_catalog);
    m_resources.processor = m_preference->processor();
    if (!m_speechModels.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_speechModels.size()) - 1));
    Q_EMIT stateChanged();
}

std::optional<QString> ModelLibrary::installedPath(const CatalogModel &model) const
{
    return ModelResources::findFile(m_folders, model.file);
}
