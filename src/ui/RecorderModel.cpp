/*
 * Drives one microphone recording at a time, from the choice of input, language and folder to a
 * finished task in the store. A timer has the inputs listed on a worker thread, and the answer is
 * posted back to takeInputs(). start() holds the queue and hands the engine's context to a
 * LiveRecording, whose signals fill the level and the live lines. Its finished signal leads
 * through keep(), which stores the task, to ended(), which releases the queue. At shutdown the
 * same result is fetched directly instead, with a time limit. Choices are stored in the
 * preferences, and a non-null m_recording is what marks a recording as running.
 */
#include "RecorderModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "engine/WhisperContext.h"
#include "media/TaskRecord.h"
#include "model/Log.h"
#include "model/PostedCall.h"
#include "model/Preference.h"
#include "model/TaskStore.h"

namespace {

// At the end of the program the rest of a recording has this long to be transcribed.
constexpr std::chrono::seconds quitPatience{5};

} // namespace

RecorderModel::RecorderModel(TaskStore *store, TranscriptionQueue *queue, Preference *preference, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_queue(queue),
      m_preference(preference)
{
    // The language is stored by its code, not its position, so the choice survives a reordered
    // list. A code that is absent or unknown leaves the index at its initial value.
    const QString code = m_preference->store().value(QLatin1String(languageKey)).toString();
    const QList<SourceAudio> &languages = SourceAudio::languages();
    for (qsizetype i = 0; i < languages.size(); ++i) {
        if (languages[i].code == code)
            m_languageIndex = int(i);
    }
    // The constructor does not list the inputs itself: the first list is asked for when the timer
    // first fires.
    m_refreshTimer.setInterval(refreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &RecorderModel::refreshInputs);
    m_refreshTimer.start();
}

RecorderModel::~RecorderModel()
{
    // Comes first because it still needs the store and the queue to keep a running recording. The
    // lister is joined next, since its thread holds a pointer to this object.
    shutDown();
    if (m_lister.joinable())
        m_lister.join();
}

QString RecorderModel::recordingsFolder() const
{
    // An absent key and an empty value both mean the default folder below.
    QString chosen = m_preference->store().value(QLatin1String(folderKey)).toString();
    if (!chosen.isEmpty())
        return chosen;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Parlune/Recordings"));
}

QString RecorderModel::recordingsFolderText() const
{
    return QDir::toNativeSeparators(recordingsFolder());
}

QUrl RecorderModel::recordingsFolderUrl() const
{
    return QUrl::fromLocalFile(recordingsFolder());
}

bool RecorderModel::isRecordingsFolderChosen() const
{
    return !m_preference->store().value(QLatin1String(folderKey)).toString().isEmpty();
}

namespace {

// Why a recording could not be kept in `path`, or nothing when it could: a
// file is made there and removed, as the recorder will.
QString unusableFolderReason(const QString &path)
{
    //: settings: the chosen recordings folder is refused
    if (path.isEmpty() || !QDir().mkpath(path) || !QFileInfo(path).isDir())
        return RecorderModel::tr("That folder cannot be used for recordings.");
    // The X's are replaced to give an unused name, so no existing file is touched. The probe is
    // deleted when it leaves scope, on success as well.
    QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".parlune-XXXXXX")));
    if (!probe.open())
        //: settings: the chosen recordings folder is refused
        return RecorderModel::tr("Recordings cannot be written to that folder.");
    return {};
}

} // namespace

void RecorderModel::chooseRecordingsFolder(const QUrl &folder)
{
    // A URL that is not local becomes an empty path, which the check below refuses.
    const QString path = folder.isLocalFile() ? QDir::cleanPath(folder.toLocalFile()) : QString();
    m_folderError = unusableFolderReason(path);
    // Stored only after the check, so a refused folder leaves the earlier choice in force.
    if (m_folderError.isEmpty())
        m_preference->store().setValue(QLatin1String(folderKey), path);
    // Emitted after a refusal too: the folder is unchanged then, but the error text may not be.
    Q_EMIT recordingsFolderChanged();
}

void RecorderModel::useDefaultRecordingsFolder()
{
    m_folderError.clear();
    m_preference->store().remove(QLatin1String(folderKey));
    Q_EMIT recordingsFolderChanged();
}

QStringList RecorderModel::inputNames() const
{
    QStringList names;
    for (const AudioInput &input : m_inputs)
        names.append(input.description);
    return names;
}

QString RecorderModel::unavailableReason() const
{
    if (!m_unavailable.isEmpty())
        return m_unavailable;
    //: why Record is disabled
    return m_inputs.isEmpty() ? tr("There is no input to record from.") : QString();
}

void RecorderModel::refreshInputs()
{
    // The input a recording uses stays; the list is not asked meanwhile.
    if (m_recording)
        return;
    // One listing runs at a time. Requests made meanwhile are folded into a single further
    // listing, which takeInputs() starts.
    if (m_listing) {
        m_listAgain = true;
        return;
    }
    m_listing = true;
    // m_listing was false, so the previous thread has already posted its answer and this join has
    // next to nothing to wait for.
    if (m_lister.joinable())
        m_lister.join();
    // The server may be slow to answer: never on the main thread.
    m_lister = std::jthread([this] {
        QString error;
        std::optional<QList<AudioInput>> found = AudioCapture::inputs(&error);
        // The thread works on its own locals and passes copies on; the members are changed in
        // takeInputs(), not here.
        postCall(this, [this, found, error] { takeInputs(found, error); });
    });
}

void RecorderModel::takeInputs(const std::optional<QList<AudioInput>> &found, const QString &error)
{
    // Cleared before the repeat below, or refreshInputs() would take the listing for still running
    // and start none.
    m_listing = false;
    if (m_listAgain) {
        m_listAgain = false;
        // The answer at hand is still applied while the new listing runs.
        refreshInputs();
    }
    const QList<AudioInput> inputs = found.value_or(QList<AudioInput>());
    // No list at all is a failure, with the error as its reason. An empty list is a valid answer,
    // for which unavailableReason() has its own text.
    const QString unavailable = found ? QString() : error;
    // An unchanged answer is dropped so that the periodic refresh does not disturb the view. While
    // no input is selected the answer goes through, so a first empty list is announced too.
    if (inputs == m_inputs && unavailable == m_unavailable && m_inputIndex >= 0)
        return;
    m_inputs = inputs;
    m_unavailable = unavailable;
    const QByteArray kept = m_preference->store().value(QLatin1String(inputKey)).toByteArray();
    int chosen = -1;
    for (qsizetype i = 0; i < m_inputs.size(); ++i) {
        // The stored input wins over the default wherever it stands. With inputs A, B (default)
        // and C and C stored, chosen goes from -1 to 1 to 2; with A stored it becomes 0 and B does
        // not replace it.
        if (m_inputs[i].name == kept || (chosen < 0 && m_inputs[i].isDefault))
            chosen = int(i);
    }
    // Neither the stored input nor a default is there: the first one is taken. The preference is
    // not overwritten, so the stored input is selected again when it returns.
    if (chosen < 0 && !m_inputs.isEmpty())
        chosen = 0;
    if (chosen != m_inputIndex) {
        m_inputIndex = chosen;
        Q_EMIT inputIndexChanged();
    }
    Q_EMIT inputsChanged();
}

void RecorderModel::setInputIndex(int index)
{
    if (index < 0 || index >= m_inputs.size() || index == m_inputIndex)
        return;
    m_inputIndex = index;
    // Stored by name, as positions can shift when devices come and go.
    m_preference->store().setValue(QLatin1String(inputKey), m_inputs[index].name);
    Q_EMIT inputIndexChanged();
}

void RecorderModel::setLanguageIndex(int index)
{
    const QList<SourceAudio> &languages = SourceAudio::languages();
    if (index < 0 || index >= languages.size() || index == m_languageIndex)
        return;
    m_languageIndex = index;
    m_preference->store().setValue(QLatin1String(languageKey), languages[index].code);
    Q_EMIT languageIndexChanged();
}

QString RecorderModel::elapsedText() const
{
    // Fractions are cut off, and hours appear only from 3600 seconds on: 65.9 gives "01:05", 3725
    // gives "1:02:05".
    const auto seconds = qint64(m_seconds);
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return seconds >= 3600 ? QStringLiteral("%1:%2").arg(seconds / 3600).arg(minutesAndSeconds) : minutesAndSeconds;
}

void RecorderModel::start()
{
    if (m_recording || !isAvailable())
        return;
    const auto &controller = m_queue->transcriptionController();
    if (!controller) {
        setMessage(m_queue->engineErrorText());
        return;
    }
    // Fixed for the whole recording: a language chosen while it runs does not change what keep()
    // writes into the task.
    m_recordingLanguage = SourceAudio::languages().value(m_languageIndex, SourceAudio::autoDetect());
    // The recording has the engine: file tasks wait for its end.
    m_queue->setHeld(true);
    m_recording = std::make_unique<LiveRecording>(controller->whisperContext(), m_recordingLanguage);
    // The signals are connected before start() is called, so none sent during the start is missed.
    connect(m_recording.get(), &LiveRecording::levelChanged, this, [this](double level, double seconds) {
        m_level = level;
        m_seconds = seconds;
        Q_EMIT levelChanged();
    });
    connect(m_recording.get(), &LiveRecording::linesChanged, this,
            [this](const QList<Segment> &committed, const QString &heard, bool behind) {
                for (const Segment &segment : committed) {
                    // Non-speech segments are left out of the live lines only; keep() stores the
                    // outcome's segments unfiltered.
                    if (!segment.isNonSpeech())
                        m_lines.append(segment.text.trimmed());
                }
                m_heard = heard;
                m_behind = behind;
                Q_EMIT linesChanged();
            });
    connect(m_recording.get(), &LiveRecording::captureStarted, this, &RecorderModel::recordingChanged);
    connect(m_recording.get(), &LiveRecording::finished, this, [this](const LiveRecording::Outcome &outcome) {
        keep(outcome);
        ended();
    });
    // What the last recording left on display is cleared before the new one can deliver anything.
    m_lines.clear();
    m_heard.clear();
    m_behind = false;
    m_level = 0;
    m_seconds = 0;
    setMessage({});
    QString error;
    const QByteArray input = m_inputs.value(m_inputIndex).name;
    // A failed start undoes both earlier steps: the recording is dropped and the queue released,
    // or file tasks would go on waiting.
    if (!m_recording->start(input, recordingsFolder(), &error)) {
        m_recording.reset();
        m_queue->setHeld(false);
        setMessage(error);
        return;
    }
    Q_EMIT recordingChanged();
    Q_EMIT pausedChanged();
    Q_EMIT linesChanged();
    Q_EMIT levelChanged();
}

void RecorderModel::pause()
{
    if (!m_recording || m_recording->isPaused())
        return;
    m_recording->setPaused(true);
    Q_EMIT pausedChanged();
}

void RecorderModel::resume()
{
    if (!m_recording || !m_recording->isPaused())
        return;
    m_recording->setPaused(false);
    Q_EMIT pausedChanged();
}

void RecorderModel::stop()
{
    // The result is not ready here: it arrives with the finished signal, which runs keep() and
    // ended().
    if (m_recording)
        m_recording->stop();
}

void RecorderModel::dismissMessage()
{
    setMessage({});
}

void RecorderModel::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
}

void RecorderModel::keep(const LiveRecording::Outcome &outcome)
{
    // A message does not rule out a result: a recording that has some sound is still kept below.
    if (!outcome.message.isEmpty())
        setMessage(outcome.message);
    if (outcome.seconds <= 0) {
        // Nothing came from the input: no empty file in the list.
        QFile::remove(outcome.path);
        // The general notice must not replace a more specific reason set above.
        if (outcome.message.isEmpty())
            //: notice after Stop when the input gave no sound at all
            setMessage(tr("Nothing was recorded."));
        return;
    }
    TranscriptionTask task;
    task.id = QUuid::createUuid();
    task.fileType = TranscriptionTask::FileType::audio(QStringLiteral("flac"));
    task.fileSize = QFileInfo(outcome.path).size();
    task.duration = outcome.seconds;
    task.fileURL = QUrl::fromLocalFile(outcome.path);
    task.state = TranscriptionTask::State::done();
    task.sourceAudio = m_recordingLanguage;
    task.addedAt = outcome.startedAt.toUTC();
    task.finishedAt = QDateTime::currentDateTimeUtc();
    // Without a controller the model name stays unset, and the task is kept all the same.
    if (const auto &controller = m_queue->transcriptionController())
        task.modelName = controller->modelName();
    auto transcription = std::make_shared<Transcription>();
    // The transcription carries the task's id, which ties the two together.
    transcription->id = task.id;
    transcription->fileName = task.fileName();
    transcription->sourceAudio = m_recordingLanguage;
    transcription->detectedLanguage = outcome.transcription.detectedLanguage;
    transcription->segments = outcome.transcription.segments;
    // Has to follow the assignment of the segments, as it works on those in place.
    transcription->settleSegmentIds();
    m_store->append(task, transcription);
    qCInfo(lcMain, "Recording kept as task#%s", qUtf8Printable(task.id.toString(QUuid::WithoutBraces)));
    Q_EMIT recordingAdded(task.id.toString(QUuid::WithoutBraces));
}

void RecorderModel::ended()
{
    // Not inside the recording's own signal.
    m_recording.release()->deleteLater();
    // m_recording is already null here, though the object itself lives until the event loop
    // deletes it. File tasks released now and listeners of the signals below find no recording
    // running.
    m_queue->setHeld(false);
    m_level = 0;
    m_heard.clear();
    Q_EMIT recordingChanged();
    Q_EMIT pausedChanged();
    Q_EMIT levelChanged();
    Q_EMIT linesChanged();
    // Listing was skipped during the recording, so the inputs are brought up to date at once
    // instead of at the next timer tick. It would return early if m_recording were still set.
    refreshInputs();
}

void RecorderModel::recoverUnfinished()
{
    for (const QString &path : LiveRecording::unfinishedRecordings(recordingsFolder())) {
        const TranscriptionTask task = makeTaskRecord(QUrl::fromLocalFile(path));
        // Done before the support check, so a file that is skipped is forgotten as well.
        LiveRecording::forgetUnfinished(path);
        if (!task.fileType.isSupported())
            continue;
        // Added without a transcription, unlike a recording that ended normally, and not queued
        // here.
        m_store->append(task);
        //: notice at start: a recording whose program ended unexpectedly is in the list, to be transcribed
        setMessage(tr("A recording that ended unexpectedly was added to the list: “%1”.").arg(task.fileName()));
    }
}

void RecorderModel::shutDown()
{
    if (!m_recording)
        return;
    // Waits for the outcome here instead of for the finished signal, as the event loop may no
    // longer run at the end of the program.
    const LiveRecording::Outcome outcome = m_recording->stopNow(quitPatience);
    m_recording.reset();
    // Stores the task directly, without ended(): its signals and the new listing of inputs have no
    // use at shutdown.
    keep(outcome);
    m_queue->setHeld(false);
}
