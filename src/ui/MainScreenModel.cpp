#include "MainScreenModel.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

#include "AppInfo.h"
#include "ReviewRequest.h"
#include "TaskListModel.h"
#include "TaskRowLogic.h"
#include "model/Log.h"
#include "model/NativePath.h"
#include "model/SourceAudio.h"
#include "model/TranscriptionTask.h"

MainScreenModel::MainScreenModel(TaskStore *store, TranscriptionQueue *queue, TranscriptionLibrary *library,
                                 ModelLibrary *models, Preference *preference, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_queue(queue),
      m_library(library),
      m_models(models),
      m_preference(preference)
{
    m_tasks = new TaskListModel(m_store, this);
    m_search = new TaskSearchModel(m_tasks, m_library, this);
    m_intake = new MediaIntake(m_store, m_queue, m_preference, this);
    m_vocabulary = new VocabularyModel(m_preference, m_queue, this);
    m_batchExport = new BatchExport(m_store, m_library, this);
    m_review = new ReviewRequest(m_preference->store(), AppInfo::shortVersion(), m_store->doneCount(), this);
    connect(m_store, &TaskStore::doneCountChanged, m_review, [this] { m_review->setDoneCount(m_store->doneCount()); });
    connect(m_store, &TaskStore::activeCountChanged, this, &MainScreenModel::quitQuestionChanged);
    connect(m_library, &TranscriptionLibrary::unsavedCountChanged, this, &MainScreenModel::quitQuestionChanged);
    // After Delete All nothing comes back.
    connect(m_library, &TranscriptionLibrary::deletedAll, this, &MainScreenModel::dismissUndo);
    connect(m_preference, &Preference::defaultSourceAudioChanged, this, &MainScreenModel::defaultLanguageIndexChanged);
    connect(m_intake, &MediaIntake::taskAdded, this, [this](const TranscriptionTask &task) {
        const QModelIndex source = m_tasks->index(int(m_store->indexOf(task.id)));
        Q_EMIT taskAdded(m_search->mapFromSource(source).row());
    });
    connect(m_intake, &MediaIntake::transcriptionRefused, this, [this](const QString &name, const QString &reason) {
        //: notice: a file opened as a saved transcription is none; REASON says why
        setNotice(tr("“%1” could not be opened: %2").arg(name, reason));
    });
    m_undoTimer.setSingleShot(true);
    m_undoTimer.setInterval(TranscriptionLibrary::undoMs);
    connect(&m_undoTimer, &QTimer::timeout, this, &MainScreenModel::dismissUndo);
}

MainScreenModel::~MainScreenModel()
{
    // The intake goes before the store and queue it feeds; its thread is joined.
    delete m_intake;
}

QStringList MainScreenModel::languageNames() const
{
    QStringList names;
    for (const SourceAudio &language : SourceAudio::languages())
        names.append(language.displayName());
    return names;
}

int MainScreenModel::defaultLanguageIndex() const
{
    const SourceAudio current = m_preference->defaultSourceAudio();
    const QList<SourceAudio> &languages = SourceAudio::languages();
    for (qsizetype i = 0; i < languages.size(); ++i) {
        if (languages[i].code == current.code)
            return int(i);
    }
    return 0;
}

void MainScreenModel::setDefaultLanguageIndex(int index)
{
    const QList<SourceAudio> &languages = SourceAudio::languages();
    if (index < 0 || index >= languages.size() || index == defaultLanguageIndex())
        return;
    m_preference->setDefaultSourceAudio(languages[index]);
}

QStringList MainScreenModel::audioExtensions()
{
    return TranscriptionTask::FileType::audioExtensions();
}

QStringList MainScreenModel::videoExtensions()
{
    return TranscriptionTask::FileType::videoExtensions();
}

QUrl MainScreenModel::videosFolder()
{
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return QUrl::fromLocalFile(QDir(movies).exists() ? movies : QDir::homePath());
}

void MainScreenModel::start()
{
    m_queue->startMonitoring();
}

namespace {

// Why a file given cannot be added, or nothing when it can.
QString refusal(const QUrl &url)
{
    const QByteArray path = NativePath::fromUrl(url);
    const QString name = path.isEmpty() ? url.toDisplayString() : NativePath::display(path).section(u'/', -1);
    if (path.isEmpty())
        //: notice: a dropped item that is not a file on this computer
        return MainScreenModel::tr("“%1” is not a file on this computer.").arg(url.toDisplayString());
    if (!NativePath::exists(path))
        //: notice: a file named on the command line or dropped does not exist
        return MainScreenModel::tr("“%1” was not found.").arg(name);
    if (!NativePath::isFile(path))
        //: notice: a folder (or other non-file) was given instead of a file
        return MainScreenModel::tr("“%1” is not a file.").arg(name);
    if (::access(path.constData(), R_OK) != 0)
        //: notice: the file exists but this user may not read it
        return MainScreenModel::tr("“%1” cannot be read: permission denied.").arg(name);
    return {};
}

} // namespace

void MainScreenModel::dropFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    QStringList refused;
    for (const QUrl &url : urls) {
        const QString why = refusal(url);
        if (why.isEmpty()) {
            files.append(url);
            continue;
        }
        qCCritical(lcMain, "Not added: %s", qUtf8Printable(Log::privateValue(url.toString())));
        refused.append(why);
    }
    // A long list of refusals names the first few.
    constexpr qsizetype shown = 5;
    if (refused.size() > shown) {
        const int more = int(refused.size() - shown);
        refused.resize(shown);
        //: notice: after the first five files that could not be added
        refused.append(tr("…and %n more.", nullptr, more));
    }
    setNotice(refused.join(u'\n'));
    m_intake->loadFiles(files);
}

void MainScreenModel::dismissNotice()
{
    setNotice({});
}

void MainScreenModel::setNotice(const QString &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

void MainScreenModel::importFiles(const QList<QUrl> &urls)
{
    // The dialog hands over what it lists, which may have gone meanwhile.
    if (!urls.isEmpty())
        dropFiles(urls);
}

void MainScreenModel::transcribe(const QString &taskId, int languageIndex)
{
    const QList<SourceAudio> &languages = SourceAudio::languages();
    const SourceAudio language = languageIndex >= 0 && languageIndex < languages.size()
                                     ? languages[languageIndex]
                                     : m_preference->defaultSourceAudio();
    const QUuid id = QUuid::fromString(taskId);
    if (std::optional<TranscriptionTask> task = m_store->task(id)) {
        task->options.vocabulary = m_preference->vocabulary();
        m_store->replace(*task);
    }
    m_queue->transcribe(QList<QUuid>{id}, language);
}

bool MainScreenModel::translates(const QString &taskId) const
{
    const std::optional<TranscriptionTask> task = m_store->task(QUuid::fromString(taskId));
    return task && task->options.task == SpeechTask::translate;
}

void MainScreenModel::setTranslates(const QString &taskId, bool on)
{
    if (std::optional<TranscriptionTask> task = m_store->task(QUuid::fromString(taskId))) {
        task->options.task = on ? SpeechTask::translate : SpeechTask::transcribe;
        m_store->replace(*task);
    }
}

bool MainScreenModel::labelsSpeakersByChannel(const QString &taskId) const
{
    const std::optional<TranscriptionTask> task = m_store->task(QUuid::fromString(taskId));
    return task && task->options.speakers == SpeakerLabeling::byChannel;
}

void MainScreenModel::setLabelsSpeakersByChannel(const QString &taskId, bool on)
{
    if (std::optional<TranscriptionTask> task = m_store->task(QUuid::fromString(taskId))) {
        task->options.speakers = on ? SpeakerLabeling::byChannel : SpeakerLabeling::none;
        m_store->replace(*task);
    }
}

void MainScreenModel::retry(const QString &taskId)
{
    const std::optional<TranscriptionTask> task = m_store->task(QUuid::fromString(taskId));
    if (task && task->isRetryable())
        m_queue->append(*task, task->sourceAudio.value_or(m_preference->defaultSourceAudio()));
}

void MainScreenModel::transcribeAgain(const QString &taskId)
{
    m_queue->transcribeAgain(QUuid::fromString(taskId), m_preference->defaultSourceAudio());
}

void MainScreenModel::cancel(const QString &taskId)
{
    m_queue->cancel(QUuid::fromString(taskId));
}

void MainScreenModel::remove(const QString &taskId)
{
    const QUuid id = QUuid::fromString(taskId);
    const std::optional<TranscriptionTask> task = m_store->task(id);
    if (!task)
        return;
    Removed removed{*task, int(m_store->indexOf(id)),
                    m_store->isHeldInMemory(id) ? m_store->transcription(id) : nullptr};
    // A running task stops as a cancelled one would, and comes back as that.
    if (removed.task.isActive())
        removed.task.state = TranscriptionTask::State::canceled();
    m_store->remove(id);
    m_removed = removed;
    m_undoTimer.start();
    Q_EMIT undoNoticeChanged();
}

void MainScreenModel::clearFinished()
{
    QList<QUuid> finished;
    for (const TranscriptionTask &task : m_store->tasks()) {
        if (task.state.is(TranscriptionTask::State::Kind::done) && m_library->canClear(task.id))
            finished.append(task.id);
    }
    qCInfo(lcMain, "Clear %lld finished task(s) from the list", static_cast<long long>(finished.size()));
    m_library->clearFromList(finished);
    for (const QUuid &id : std::as_const(finished))
        m_store->remove(id);
}

void MainScreenModel::selectRange(int from, int to)
{
    m_tasks->clearSelection();
    for (int row = std::max(0, std::min(from, to)); row <= std::max(from, to) && row < m_search->rowCount(); ++row)
        m_tasks->setSelected(m_search->index(row, 0).data(TaskListModel::IdRole).toString(), true);
}

void MainScreenModel::selectAll()
{
    selectRange(0, m_search->rowCount() - 1);
}

void MainScreenModel::undoRemove()
{
    if (!m_removed)
        return;
    const Removed removed = *m_removed;
    dismissUndo();
    // Too late when its removal has reached the file.
    if (m_store->contains(removed.task.id) || !m_library->canTakeBack(removed.task.id))
        return;
    m_store->insert(removed.row, removed.task, removed.held);
}

void MainScreenModel::dismissUndo()
{
    m_undoTimer.stop();
    if (!m_removed)
        return;
    m_removed.reset();
    Q_EMIT undoNoticeChanged();
}

QString MainScreenModel::undoNotice() const
{
    //: notice with Undo: a row was deleted
    return m_removed ? tr("“%1” was deleted.").arg(TaskRowLogic::shownName(m_removed->task.fileName())) : QString();
}

void MainScreenModel::setRecorder(RecorderModel *recorder)
{
    m_recorder = recorder;
    connect(m_recorder, &RecorderModel::recordingChanged, this, &MainScreenModel::quitQuestionChanged);
}

QString MainScreenModel::quitQuestion() const
{
    if (m_recorder && m_recorder->isRecording())
        //: the question before quitting while a recording runs
        return tr("A recording is running. Quit and keep it as it is so far?");
    // What the library could not store is lost with the program.
    if (const int unsaved = m_library->failedCount(); unsaved > 0)
        //: the question before quitting while the library could not store everything
        return tr("%n transcriptions could not be stored yet and would be lost. Quit anyway?", nullptr, unsaved);
    const int active = m_store->activeCount();
    //: the question before quitting stops transcriptions that run or wait
    return active > 0 ? tr("%n transcriptions are still running. Quit anyway?", nullptr, active) : QString();
}

void MainScreenModel::shutDown()
{
    m_queue->shutDown();
}
