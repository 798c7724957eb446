/*
 * Exports several finished transcriptions into one folder, in the chosen formats, without holding
 * up the caller while files are written. start() gathers a source for each finished task and asks
 * the library for the transcriptions the store does not hold; each answer, good or bad, takes one
 * id off the waiting list. When the list is empty, a writer thread gets its own copies of all it
 * needs and its result comes back through ended(), which publishes problems and summary. One
 * export runs at a time, guarded by m_running, and m_writing keeps its writer from being started
 * twice.
 */
#include "BatchExport.h"

#include <QDir>
#include <QStandardPaths>

#include <variant>

#include "export/OutputFormats.h"
#include "export/OutputPlan.h"
#include "library/TranscriptionLibrary.h"
#include "model/Log.h"
#include "model/NativePath.h"
#include "model/PostedCall.h"
#include "model/TaskStore.h"

namespace {

struct Written {
    QStringList problems;
    int count = 0; // transcriptions written whole
    bool refused = false; // the plan refused the folder or the names: nothing was written
    bool stopped = false;
};

// The shared pointer keeps the transcription alive for the writer, even after the export object
// has let go of its sources.
struct Job {
    QString shown;
    QString fileName;
    QByteArray recording;
    std::shared_ptr<const Transcription> transcription;
};

// On the writer: the plan first, as the tool makes it, then every file.
Written writeAll(const QList<Job> &jobs, const OutputFormats &formats, const QString &folder,
                 const std::stop_token &stop)
{
    Written written;
    QList<OutputPlan::Input> inputs;
    // One input for each job, in the same order, because the plan's base names are fetched by the
    // job's index below.
    for (const Job &job : jobs)
        inputs.append({job.shown, job.fileName, job.recording});
    const std::variant<OutputPlan, OutputPlan::Problem> plan = OutputPlan::make(inputs, formats, folder);
    if (const auto *problem = std::get_if<OutputPlan::Problem>(&plan)) {
        written.refused = true;
        written.problems.append(problem->subject.isEmpty() ? problem->message
                                                           : problem->subject + QLatin1String(": ") + problem->message);
        return written;
    }
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        // Looked at only between transcriptions, so one that has been begun gets all its formats.
        // Files already written stay in the folder.
        if (stop.stop_requested()) {
            written.stopped = true;
            break;
        }
        const QStringList errors =
            formats.write(*jobs.at(i).transcription, std::get<OutputPlan>(plan).baseName(i), folder);
        // A transcription with even one error is left out of the count, though some of its formats
        // may have been written.
        for (const QString &error : errors)
            written.problems.append(jobs.at(i).shown + QLatin1String(": ") + error);
        if (errors.isEmpty())
            ++written.count;
    }
    return written;
}

} // namespace

BatchExport::BatchExport(TaskStore *store, TranscriptionLibrary *library, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_library(library)
{
    connect(m_store, &TaskStore::transcriptionChanged, this, &BatchExport::transcriptionArrived);
    connect(m_library, &TranscriptionLibrary::transcriptionUnavailable, this, &BatchExport::transcriptionUnavailable);
}

BatchExport::~BatchExport()
{
    // The writer uses this object, so it must have ended before any member is destroyed.
    if (m_writer.joinable()) {
        m_writer.request_stop();
        m_writer.join();
    }
}

QStringList BatchExport::formats()
{
    return OutputFormats::known();
}

QStringList BatchExport::formatLabels()
{
    // Built from the same list as formats(), so a label and its format share an index.
    QStringList labels;
    for (const QString &format : OutputFormats::known()) {
        const QString file = OutputFormats::fileName(format, QString());
        if (format == QLatin1String("txt"))
            //: export of several: a format; %1 is its file name ending
            labels.append(tr("Text, a line a segment (%1)").arg(file));
        else if (format == QLatin1String("paragraph"))
            labels.append(tr("Text, running (%1)").arg(file));
        else if (format == QLatin1String("srt") || format == QLatin1String("vtt") || format == QLatin1String("sbv"))
            labels.append(tr("Subtitles (%1)").arg(file));
        else if (format == QLatin1String("csv"))
            labels.append(tr("Table (%1)").arg(file));
        else if (format == QLatin1String("html"))
            labels.append(tr("Web page (%1)").arg(file));
        else if (format == QLatin1String("pdf"))
            labels.append(tr("PDF document (%1)").arg(file));
        else
            labels.append(tr("Saved transcription (%1)").arg(file));
    }
    return labels;
}

QUrl BatchExport::defaultFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(QDir(documents).exists() ? documents : QDir::homePath());
}

void BatchExport::start(const QStringList &taskIds, const QStringList &formats, const QUrl &folder)
{
    if (m_running)
        return;
    QString error;
    std::optional<OutputFormats> chosen = OutputFormats::parse(formats.join(u','), &error);
    m_problems.clear();
    m_sources.clear();
    m_waiting.clear();
    m_folder = folder.toLocalFile();
    // toLocalFile() gives an empty path for an address that is not a local file, so such a folder
    // is refused here as well.
    if (!chosen || m_folder.isEmpty()) {
        m_problems.append(chosen ? tr("No folder was chosen.") : error);
        ended(m_problems, tr("Nothing was exported."));
        return;
    }
    m_formats = chosen->names();
    for (const QString &text : taskIds) {
        const QUuid id = QUuid::fromString(text);
        const std::optional<TranscriptionTask> task = m_store->task(id);
        // Tasks that are gone or not finished are passed over without a problem, and do not count
        // in the summary's total.
        if (!task || !task->state.is(TranscriptionTask::State::Kind::done))
            continue;
        m_sources.append({id, task->fileName(), NativePath::fromUrl(task->fileURL), m_store->transcription(id)});
        // Remembers the position in m_sources, which holds good because the list only grows until
        // ended() clears it. With three tasks of which the second is not at hand, m_waiting maps
        // its id to 1.
        if (!m_sources.last().transcription)
            m_waiting.insert(id, m_sources.size() - 1);
    }
    if (m_sources.isEmpty()) {
        ended({tr("No finished transcription is selected.")}, tr("Nothing was exported."));
        return;
    }
    // Set before anything is requested: an answer that came during the request itself would
    // otherwise find no export running, and writeWhenGathered() would turn it away.
    m_running = true;
    Q_EMIT runningChanged();
    qCInfo(lcMain, "Export %lld transcription(s) in %lld format(s)", static_cast<long long>(m_sources.size()),
           static_cast<long long>(m_formats.size()));
    // A copy of the keys, as the answers erase from m_waiting.
    const QList<QUuid> waiting = m_waiting.keys();
    for (const QUuid &id : waiting)
        m_library->requestTranscription(id);
    // Starts the writing when every transcription was already at hand and no answer will come to
    // do it.
    writeWhenGathered();
}

void BatchExport::transcriptionArrived(const QUuid &id)
{
    // The store's signal also tells of transcriptions this export did not ask for; those are
    // ignored.
    const auto waiting = m_waiting.constFind(id);
    if (waiting == m_waiting.constEnd())
        return;
    // The store caches it only as long as someone holds it: this export does.
    m_sources[*waiting].transcription = m_store->transcription(id);
    m_waiting.erase(waiting);
    writeWhenGathered();
}

void BatchExport::transcriptionUnavailable(const QUuid &id, const QString &reason)
{
    const auto waiting = m_waiting.constFind(id);
    if (waiting == m_waiting.constEnd())
        return;
    // The source stays in the list without a transcription: it gets no job but still counts in the
    // total, so four tasks with one unavailable end as "3 of 4".
    m_problems.append(m_sources.at(*waiting).shown + QLatin1String(": ") + reason);
    m_waiting.erase(waiting);
    writeWhenGathered();
}

void BatchExport::writeWhenGathered()
{
    if (!m_running || m_writing || !m_waiting.isEmpty())
        return;
    m_writing = true;
    QList<Job> jobs;
    for (const Source &source : std::as_const(m_sources)) {
        if (source.transcription)
            jobs.append({source.shown, source.shown, source.recording, source.transcription});
    }
    QString error;
    // The names come from a parse that succeeded in start(), so the result is used without a
    // check.
    const OutputFormats formats = *OutputFormats::parse(m_formats.join(u','), &error);
    const QString folder = m_folder;
    // Problems met while gathering are copied for the writer, which puts them before its own and
    // leaves the members alone.
    const QStringList unread = m_problems;
    const int total = int(m_sources.size());
    if (m_writer.joinable())
        m_writer.join(); // the last export's writer, which has ended
    m_writer = std::jthread([this, jobs, formats, folder, unread, total](const std::stop_token &stop) {
        const Written written = writeAll(jobs, formats, folder, stop);
        QString summary;
        if (written.refused)
            summary = tr("Nothing was exported.");
        else if (written.stopped)
            //: export of several, stopped: %1 written of %2
            summary = tr("Stopped after %1 of %2.").arg(written.count).arg(total);
        else if (written.count == total)
            summary = tr("%n transcriptions exported to %1.", nullptr, total).arg(folder);
        else
            //: export of several: %1 written whole of %2, into the folder %3
            summary = tr("%1 of %2 transcriptions exported to %3.").arg(written.count).arg(total).arg(folder);
        // ended() changes members and emits signals, so it is posted and not called from the
        // writer thread.
        postCall(this, [this, problems = unread + written.problems, summary] { ended(problems, summary); });
    });
}

void BatchExport::ended(const QStringList &problems, const QString &summary)
{
    m_problems = problems;
    m_summary = summary;
    // Lets go of the transcriptions, which the store caches only as long as someone holds them.
    m_sources.clear();
    m_writing = false;
    if (!problems.isEmpty())
        qCWarning(lcMain, "Export: %lld problem(s)", static_cast<long long>(problems.size()));
    // Sent while m_running is still true, so a start() called directly from a slot of this signal
    // returns at once.
    Q_EMIT finished();
    if (m_running) {
        m_running = false;
        Q_EMIT runningChanged();
    }
}

void BatchExport::cancel()
{
    // Only asks: ended() still follows with what was written. A request that comes during the last
    // transcription changes nothing, as no further check is made.
    if (m_writer.joinable())
        m_writer.request_stop();
}

void BatchExport::clearResults()
{
    if (m_running || (m_problems.isEmpty() && m_summary.isEmpty()))
        return;
    m_problems.clear();
    m_summary.clear();
    // Also serves to tell listeners that the problems and summary are now empty; the check above
    // keeps it silent when they already were.
    Q_EMIT finished();
}
