#include "TranscribeCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QUrl>
#include <QUuid>

#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "CliSupport.h"
#include "ExportCommand.h"
#include "ModelsCommand.h"
#include "StandardInput.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "engine/WhisperContext.h"
#include "export/OutputPlan.h"
#include "library/TranscriptionLibrary.h"
#include "media/MediaInfo.h"
#include "media/TaskRecord.h"
#include "model/NativePath.h"
#include "model/TaskStore.h"
#include "model/TemporaryFolder.h"
#include "model/TerminationSignals.h"

using State = TranscriptionTask::State;

namespace {

QString standardInputText()
{
    return QCoreApplication::translate("TranscribeCommand", "standard input");
}

// Where a list is read into: it refuses more as soon as what came holds a
// NUL byte or a line longer than any name, which no later byte can mend.
class ListSink : public QIODevice {
public:
    ListSink(QByteArray *list, QObject *parent) : QIODevice(parent), m_list(list) { open(QIODevice::WriteOnly); }
    bool sawBadName() const { return m_badName; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        const QByteArrayView bytes(data, length);
        m_list->append(bytes);
        const qsizetype lastBreak = bytes.lastIndexOf('\n');
        m_lineLength = lastBreak < 0 ? m_lineLength + length : length - lastBreak - 1;
        // A "\r" may end a line of the longest length.
        if (bytes.contains('\0') || m_lineLength > BatchList::maximumNameBytes + 1) {
            m_badName = true;
            setErrorString(QStringLiteral("a bad name"));
            return -1;
        }
        return length;
    }

private:
    QByteArray *m_list;
    qint64 m_lineLength = 0;
    bool m_badName = false;
};

} // namespace

TranscribeCommand::TranscribeCommand(Options options) : m_options(std::move(options))
{
    m_live = CliSupport::stderrIsTerminal() && !CliSupport::isQuiet();
    m_liveTimer.setInterval(1000);
    connect(&m_liveTimer, &QTimer::timeout, this, &TranscribeCommand::refreshLiveLine);
}

TranscribeCommand::~TranscribeCommand()
{
    removeRecordingCopy();
}

int TranscribeCommand::exec()
{
    // Files named as arguments are checked before the engine loads: a folder
    // that takes no files or two inputs sharing a name end the run at once.
    if (!m_options.filesFrom) {
        if (const std::optional<int> refused = collectInputs({}))
            return *refused;
    }
    // From before the engine loads: a signal meanwhile ends the run once the
    // loop starts, with the temporary folder removed, instead of killing it.
    const auto *termination = new TerminationSignals(this);
    connect(termination, &TerminationSignals::received, this, &TranscribeCommand::interrupt);
    // Standard output carries results only.
    WhisperContext::setConsoleLinesShown(false);
    const ModelResources models = m_options.models;
    // A command-line run has no window to keep responsive: it takes every
    // core (up to eight) unless told otherwise.
    const int threads =
        m_options.threads > 0 ? m_options.threads : WhisperContext::allCoresThreadCount(WhisperContext::usableCores());
    const bool timed = m_options.wordTimestamps;
    m_store = std::make_unique<TaskStore>();
    m_queue = std::make_unique<TranscriptionQueue>(
        m_store.get(),
        [models, threads, timed] {
            auto controller = std::make_shared<TranscriptionController>(models);
            if (threads > 0)
                controller->whisperContext()->setThreadCount(threads);
            controller->whisperContext()->setTokenTimestamps(timed);
            return controller;
        },
        [](const std::shared_ptr<TranscriptionController> &controller) {
            return std::make_unique<LocalTranscriptionSession>(controller->whisperContext());
        });
    if (m_queue->hasEngineError()) {
        const QString hint = ModelsCommand::downloadHint(models);
        CliSupport::printError(hint.isEmpty() ? m_queue->engineErrorText() : m_queue->engineErrorText() + u' ' + hint);
        return exitFailure;
    }
    // Counted by the model's own tokenizer, so only once it is loaded.
    const std::shared_ptr<WhisperContext> context = m_queue->transcriptionController()->whisperContext();
    const int promptTokens = context->promptTokenCount(m_options.runOptions.vocabulary);
    if (promptTokens > context->promptTokenLimit()) {
        CliSupport::usageError(QStringLiteral("the prompt is %1 tokens long; the model takes at most %2")
                                   .arg(promptTokens)
                                   .arg(context->promptTokenLimit()));
        return exitUsage;
    }

    connect(m_store.get(), &TaskStore::taskChanged, this, [this](int, const QUuid &id) { taskChanged(id); });
    if (!m_options.libraryPath.isEmpty())
        m_library = std::make_unique<TranscriptionLibrary>(m_options.libraryPath, true);

    QMetaObject::invokeMethod(this, &TranscribeCommand::begin, Qt::QueuedConnection);
    const int status = QCoreApplication::exec();
    // Nothing runs any more: every input has ended, or the run is told to stop here.
    m_queue->shutDown();
    if (m_library) {
        m_library->flush();
        if (m_library->hasUnsavedChanges()) {
            CliSupport::printError(m_library->path(), tr("the library cannot be used: %1").arg(m_library->problem()));
            m_failed = true;
        }
    }
    CliSupport::clearLiveLine();
    removeRecordingCopy();
    if (status != 0)
        return status;
    if (m_interruptedBy != 0)
        return TerminationSignals::exitStatus(m_interruptedBy);
    if (m_status)
        return *m_status;
    return m_failed ? exitFailure : exitSuccess;
}

void TranscribeCommand::begin()
{
    if (!m_options.filesFrom) {
        startInputs(); // collected before the engine loaded
        return;
    }
    if (*m_options.filesFrom == "-") {
        readList(STDIN_FILENO);
        return;
    }
    // Not waited for on opening: a FIFO whose writer has yet to come would
    // hold the program where no signal ends it.
    const int fd = ::open(NativePath::absolute(*m_options.filesFrom).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        CliSupport::printError(listName(), QString::fromLocal8Bit(std::strerror(errno)));
        fail(exitUsage);
        return;
    }
    readList(fd);
}

// The list comes while whatever writes it (find, a scheduler's script) runs.
void TranscribeCommand::readList(int fd)
{
    auto *sink = new ListSink(&m_list, this);
    m_standardInput = new StandardInput(this, fd);
    connect(m_standardInput, &StandardInput::finished, this, [this, sink](const QString &error) {
        sink->close();
        // Stopped at a NUL or a line too long to be a name: reading on
        // (/dev/zero) would only fill the memory; the list's check says where.
        if (sink->sawBadName()) {
            takeList(m_list);
            return;
        }
        if (!error.isEmpty() || m_standardInput->exceededLimit()) {
            CliSupport::printError(
                listName(),
                error.isEmpty() ? tr("the list is longer than %1 MB").arg(BatchList::maximumListBytes >> 20) : error);
            m_list.clear();
            fail(error.isEmpty() ? exitUsage : exitFailure);
            return;
        }
        takeList(m_list);
    });
    m_standardInput->readInto(sink, BatchList::maximumListBytes);
}

QString TranscribeCommand::listName() const
{
    return !m_options.filesFrom || *m_options.filesFrom == "-" ? standardInputText()
                                                               : NativePath::display(*m_options.filesFrom);
}

// What the recording on standard input may take: as asked, or what the
// temporary folder has free less a reserve for the converted audio's start
// and everything else on that disk.
qint64 TranscribeCommand::recordingLimit() const
{
    if (m_options.recordingLimit)
        return *m_options.recordingLimit;
    constexpr qint64 reserve = 256 << 20;
    const QStorageInfo storage(TemporaryFolder::path());
    return storage.isValid() ? std::max<qint64>(0, storage.bytesAvailable() - reserve) : 0;
}

void TranscribeCommand::takeList(const QByteArray &list)
{
    if (const std::optional<int> refused = collectInputs(list)) {
        fail(*refused);
        return;
    }
    startInputs();
}

void TranscribeCommand::startInputs()
{
    const bool recordingOnInput =
        std::any_of(m_inputs.begin(), m_inputs.end(), [](const Input &input) { return input.path.isEmpty(); });
    if (recordingOnInput)
        readRecording();
    else
        startNext();
}

// The inputs of the arguments and the list, as this worker's shard takes them;
// the exit status when their outputs cannot be written.
std::optional<int> TranscribeCommand::collectInputs(const QByteArray &list)
{
    QList<QByteArray> all = m_options.files;
    QString listProblem;
    const std::optional<QList<QByteArray>> named = BatchList::names(list, &listProblem);
    if (!named) {
        CliSupport::printError(listName(), listProblem);
        return exitUsage;
    }
    for (const QByteArray &line : *named) {
        // In a list every line is a name: "-" is a file of that name.
        all.append(line == "-" ? QByteArray("./-") : line);
    }
    if (m_options.shard)
        all = BatchList::select(all, *m_options.shard);
    QList<Input> inputs;
    for (const QByteArray &path : std::as_const(all))
        inputs.append(path == "-" ? Input{QByteArray(), standardInputText(), {}}
                                  : Input{path, NativePath::display(path), {}});
    if (const std::optional<int> refused = planOutputs(inputs))
        return refused;
    for (const Input &input : std::as_const(inputs)) {
        // Files missing from the start are said at once, not after hours of work.
        if (!input.path.isEmpty() && !NativePath::exists(NativePath::absolute(input.path))) {
            CliSupport::printError(input.shown, tr("no such file"));
            m_failed = true;
            continue;
        }
        m_inputs.append(input);
    }
    return std::nullopt;
}

// Before any work: the folder takes files, every name fits, no two inputs share
// one. The names it settles are the ones written.
std::optional<int> TranscribeCommand::planOutputs(QList<Input> &inputs) const
{
    if (m_options.toStandardOutput)
        return std::nullopt;
    QList<OutputPlan::Input> planned;
    for (const Input &input : std::as_const(inputs)) {
        const QString fileName = input.path.isEmpty() ? m_options.standardInputName
                                                      : NativePath::toUrl(NativePath::absolute(input.path)).fileName();
        planned.append({input.shown, fileName, input.path.isEmpty() ? QByteArray() : NativePath::absolute(input.path)});
    }
    const auto plan = OutputPlan::make(planned, m_options.formats, m_options.outputDirectory);
    if (const auto *problem = std::get_if<OutputPlan::Problem>(&plan))
        return CliSupport::report(*problem);
    for (qsizetype i = 0; i < inputs.size(); ++i)
        inputs[i].baseName = std::get<OutputPlan>(plan).baseName(i);
    return std::nullopt;
}

void TranscribeCommand::readRecording()
{
    const auto dropRecording = [this](const QString &error) {
        CliSupport::printError(standardInputText(), error);
        m_failed = true;
        m_inputs.removeIf([](const Input &input) { return input.path.isEmpty(); });
        removeRecordingCopy();
        startNext();
    };
    // A worker whose outputs are there already leaves the recording unread.
    const QString baseName = ExportCommand::baseNameFor(m_options.standardInputName);
    if (m_options.skipExisting && !m_options.toStandardOutput) {
        const QStringList outputs = m_options.formats.paths(baseName, m_options.outputDirectory);
        if (std::all_of(outputs.begin(), outputs.end(), &OutputPlan::existsAsNamed)) {
            CliSupport::printNote(standardInputText(), tr("skipped: every output is there"));
            m_inputs.removeIf([](const Input &input) { return input.path.isEmpty(); });
            startNext();
            return;
        }
    }
    if (StandardInput::isTerminal()) {
        dropRecording(tr("a terminal; give the recording through a pipe or with < FILE"));
        return;
    }
    // The copy is named as the outputs are, in a folder of its own inside the
    // process's private one, which goes when the process ends.
    const QString folder = TemporaryFolder::path();
    m_recordingFolder =
        folder.isEmpty()
            ? QString()
            : QDir(folder).filePath(QStringLiteral("stdin-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (m_recordingFolder.isEmpty() || !QDir().mkdir(m_recordingFolder)) {
        dropRecording(tr("no temporary folder for its copy"));
        return;
    }
    m_recording.setFileName(QDir(m_recordingFolder).filePath(m_options.standardInputName));
    if (!m_recording.open(QIODevice::WriteOnly)) {
        dropRecording(m_recording.errorString());
        return;
    }
    m_standardInput = new StandardInput(this);
    const qint64 limit = recordingLimit();
    connect(m_standardInput, &StandardInput::finished, this, [this, dropRecording, limit](const QString &error) {
        const bool complete = m_recording.flush() && m_recording.error() == QFileDevice::NoError;
        m_recording.close();
        if (m_standardInput->exceededLimit()) {
            dropRecording(
                m_options.recordingLimit
                    ? tr("the recording is larger than --max-input (%1 bytes)").arg(limit)
                    : tr("the recording is larger than the temporary folder %1 has room for (%2 MB, keeping 256 MB "
                         "free); give TMPDIR another folder or a size with --max-input")
                          .arg(TemporaryFolder::path())
                          .arg(limit >> 20));
        } else if (!error.isEmpty() || !complete) {
            dropRecording(error.isEmpty() ? m_recording.errorString() : error);
        } else if (m_standardInput->bytesRead() == 0) {
            dropRecording(tr("nothing came"));
        } else {
            for (Input &input : m_inputs) {
                if (input.path.isEmpty())
                    input.path = QFile::encodeName(m_recording.fileName());
            }
            startNext();
        }
    });
    m_standardInput->readInto(&m_recording, limit);
}

void TranscribeCommand::startNext()
{
    if (m_interruptedBy != 0 || m_status) {
        finish();
        return;
    }
    while (m_next < m_inputs.size()) {
        if (queue(m_inputs[m_next++]))
            return;
    }
    finish();
}

// Measures the input and queues it; false when it is skipped or refused.
bool TranscribeCommand::queue(const Input &input)
{
    const QByteArray path = NativePath::absolute(input.path);
    const QUrl url = NativePath::toUrl(path);
    // Files are reached by their bytes and named with replacement characters
    // where those are not UTF-8.
    const QString baseName = input.baseName.isEmpty() ? ExportCommand::baseNameFor(url.fileName()) : input.baseName;
    if (m_options.skipExisting && !m_options.toStandardOutput) {
        const QStringList outputs = m_options.formats.paths(baseName, m_options.outputDirectory);
        // Another input's outputs, in a folder that ignores case, are not this one's.
        if (std::all_of(outputs.begin(), outputs.end(), &OutputPlan::existsAsNamed)) {
            CliSupport::printNote(input.shown, tr("skipped: every output is there"));
            return false;
        }
    }
    TranscriptionTask task = makeTaskRecordOfAnyName(url);
    task.options = m_options.runOptions;
    if (!task.fileType.isSupported()) {
        // A file of a known kind whose media cannot be read (or that vanished) says why.
        const bool known = TranscriptionTask::FileType::forFileName(url.fileName()).isSupported();
        CliSupport::printError(input.shown,
                               known ? mediaDuration(path).error : tr("not a supported audio or video file"));
        m_failed = true;
        return false;
    }
    m_current = task.id;
    m_currentInput = input.shown;
    m_currentBaseName = baseName;
    m_store->append(task);
    m_queue->append(task, m_options.sourceAudio);
    m_queue->startMonitoring();
    return true;
}

void TranscribeCommand::taskChanged(const QUuid &id)
{
    if (m_current != id)
        return;
    const std::optional<TranscriptionTask> task = m_store->task(id);
    if (!task)
        return;
    const QString input = m_currentInput;
    switch (task->state.kind()) {
    case State::Kind::progress:
        if (m_liveTask != id) {
            m_liveTask = id;
            m_estimate = ProgressEstimate();
            m_countdown.reset();
        }
        m_estimate.progressChanged(task->state.fraction(), ProgressEstimate::Clock::now());
        if (m_live) {
            if (!m_liveTimer.isActive())
                m_liveTimer.start();
            refreshLiveLine();
        }
        return;
    case State::Kind::done: {
        const std::shared_ptr<const Transcription> result = m_store->transcription(id);
        const Transcription &transcription = *result;
        // A note that all went well names the file alone: its folders stay out of logs kept of the run.
        const QString noteName = input.section(u'/', -1);
        if (m_options.sourceAudio.isAuto()) {
            const auto &language = transcription.detectedLanguage;
            const QString heard = language ? language->displayName() : tr("none (no speech)");
            CliSupport::printNote(noteName, transcription.task == SpeechTask::translate
                                                ? tr("Translated from %1").arg(heard)
                                                : tr("Detected: %1").arg(heard));
        } else if (transcription.task == SpeechTask::translate) {
            CliSupport::printNote(noteName, tr("Translated from %1").arg(m_options.sourceAudio.displayName()));
        } else {
            CliSupport::printNote(noteName, tr("Language: %1").arg(m_options.sourceAudio.displayName()));
        }
        // Said where it is news: a GPU ran the file, or one failed and the CPU went on.
        if (transcription.failedProcessor) {
            CliSupport::printNote(noteName, tr("Processor: %1 (%2 failed)")
                                                .arg(transcription.processor.value_or(QStringLiteral("CPU")),
                                                     *transcription.failedProcessor));
        } else if (transcription.processor && *transcription.processor != QLatin1String("CPU")) {
            CliSupport::printNote(noteName, tr("Processor: %1").arg(*transcription.processor));
        }
        // A recording that ended early keeps its transcript; only one of which
        // nothing could be read fails.
        if (const auto &shortfall = transcription.shortfall) {
            CliSupport::printError(input, shortfall->description());
            m_failed = m_failed || shortfall->isNothingRead();
        }
        writeOutputs(input, transcription, m_currentBaseName);
        if (m_library)
            m_library->add(*task, result);
        break;
    }
    case State::Kind::error:
        CliSupport::printError(input, task->state.message());
        m_failed = true;
        break;
    case State::Kind::canceled:
        if (m_interruptedBy == 0)
            CliSupport::printError(input, tr("canceled"));
        m_failed = true;
        break;
    default: return;
    }
    ended(id);
}

void TranscribeCommand::writeOutputs(const QString &input, const Transcription &transcription, const QString &baseName)
{
    if (m_options.toStandardOutput) {
        if (const auto error = CliSupport::writeToStandardOutput(m_options.formats, transcription, baseName)) {
            // Nobody reads what follows: the batch ends here.
            CliSupport::printError(*error);
            m_status = m_status.value_or(exitFailure);
        }
        return;
    }
    const QStringList errors = m_options.formats.write(transcription, baseName, m_options.outputDirectory);
    for (const QString &error : errors) {
        CliSupport::printError(input, error);
        m_failed = true;
    }
}

void TranscribeCommand::ended(const QUuid &id)
{
    m_current.reset();
    if (m_liveTask == id) {
        m_liveTask.reset();
        m_liveTimer.stop();
        CliSupport::clearLiveLine();
    }
    if (m_inputs.value(m_next - 1).path == QFile::encodeName(m_recording.fileName()))
        removeRecordingCopy();
    // Out of the queue's list, which would otherwise hold every transcription
    // of a long batch; not inside the queue's own signal.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            m_store->remove(id);
            startNext();
        },
        Qt::QueuedConnection);
}

void TranscribeCommand::refreshLiveLine()
{
    if (!m_live || !m_liveTask)
        return;
    const std::optional<TranscriptionTask> task = m_store->task(*m_liveTask);
    if (!task || !task->state.is(State::Kind::progress))
        return;
    const double x = task->state.fraction();
    const auto now = ProgressEstimate::Clock::now();
    QString detail = QStringLiteral("%1%").arg(ProgressEstimate::percent(x));
    if (const auto left = m_estimate.secondsLeft(x, now))
        detail +=
            QStringLiteral(" · %1 left").arg(ProgressEstimate::countdownText(m_countdown.update(double(*left), now)));
    // One column short of the width: a line that fills the last column wraps on some terminals.
    CliSupport::showLiveLine(CliSupport::fitLine(task->fileName(), detail, CliSupport::terminalWidth() - 1));
}

void TranscribeCommand::interrupt(int signal)
{
    if (m_interruptedBy != 0)
        return;
    m_interruptedBy = signal;
    CliSupport::clearLiveLine();
    // A running task stops cleanly and removes its converted audio before the
    // loop ends; the inputs after it are never started.
    if (m_current)
        m_queue->cancel(*m_current);
    else
        finish();
}

void TranscribeCommand::fail(int status)
{
    if (!m_status)
        m_status = status;
    if (m_current)
        m_queue->cancel(*m_current);
    else
        finish();
}

void TranscribeCommand::finish()
{
    // Posted: this can come before the event loop has started.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void TranscribeCommand::removeRecordingCopy()
{
    if (m_recordingFolder.isEmpty())
        return;
    m_recording.close();
    QDir(m_recordingFolder).removeRecursively();
    m_recordingFolder.clear();
}
