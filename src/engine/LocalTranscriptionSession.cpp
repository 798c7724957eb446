#include "LocalTranscriptionSession.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <limits>
#include <map>

#include "WhisperContext.h"
#include "media/AudioConversion.h"
#include "media/FileAccess.h"
#include "media/MappedFile.h"
#include "media/WavFile.h"
#include "model/Log.h"
#include "model/PostedCall.h"
#include "model/SpeakerLabels.h"

namespace {

std::optional<std::vector<float>> readConverted(const QString &path, std::int64_t a, std::int64_t b, QString *error)
{
    MappedFile file(path);
    if (!file.isValid()) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    // Each block's file pages are let go once converted: a 15-minute window
    // would otherwise keep 29 MB of them resident beside its floats.
    return readSamples(file.bytes(), std::pair<qint64, qint64>(a, b), qint64(1) << 20,
                       [&file](qsizetype offset, qsizetype length) { file.release(offset, length); });
}

// Ties go to the lower id, so the answer does not depend on window order.
std::optional<SourceAudio> mostHeardLanguage(const std::map<std::int32_t, std::int64_t> &samplesById)
{
    const auto most = std::max_element(samplesById.begin(), samplesById.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    return most == samplesById.end() ? std::nullopt : SourceAudio::forId(most->first);
}

} // namespace

DelegateLink::DelegateLink(TranscriptionTaskDelegate *delegate, QObject *owner, RunToken run, std::stop_token stop)
    : m_delegate(delegate),
      m_owner(owner),
      m_run(run),
      m_stop(std::move(stop))
{
    Q_ASSERT(!owner || owner->thread() == QCoreApplication::instance()->thread());
}

bool DelegateLink::isTaskCanceled(const TranscriptionTask &) const
{
    return m_stop.stop_requested() || !QCoreApplication::instance();
}

// The worker never touches the owner: calls are posted to the application
// object, which outlives every session, and look at the owner on its thread.
void DelegateLink::post(std::function<void()> call) const
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        postCall(app, [owner = m_owner, call = std::move(call)] {
            if (owner)
                call();
        });
    }
}

void DelegateLink::update(const TranscriptionTask &task) const
{
    post([delegate = m_delegate, task, run = m_run] { delegate->update(task, run); });
}

void DelegateLink::finished(const TranscriptionTask &task, Transcription transcription) const
{
    auto result = std::make_shared<const Transcription>(std::move(transcription));
    post([delegate = m_delegate, task, run = m_run, result] { delegate->finished(task, run, result); });
}

void DelegateLink::windowStarted(const TranscriptionTask &task, std::int64_t start, std::int64_t end,
                                 std::int64_t total) const
{
    post([=, delegate = m_delegate, run = m_run] { delegate->windowStarted(task, run, start, end, total); });
}

LocalTranscriptionSession::LocalTranscriptionSession(std::shared_ptr<WhisperContext> context, ChunkingPolicy chunking)
    : m_context(std::move(context)),
      m_chunking(chunking)
{
}

std::int64_t LocalTranscriptionSession::quietestCutOffset(std::span<const float> samples, std::int64_t blockSize)
{
    const auto length = std::int64_t(samples.size());
    if (blockSize >= length)
        return length / 2;
    if (blockSize <= 0)
        return 0;
    std::int64_t quietest = 0;
    double lowest = std::numeric_limits<double>::infinity();
    for (std::int64_t start = 0; start + blockSize <= length; start += blockSize) {
        double energy = 0;
        for (std::int64_t i = start; i < start + blockSize; ++i) {
            const double sample = samples[size_t(i)];
            energy += sample * sample;
        }
        if (energy < lowest) {
            lowest = energy;
            quietest = start;
        }
    }
    return quietest + blockSize / 2;
}

std::optional<std::int64_t> LocalTranscriptionSession::windowEnd(std::int64_t start, std::int64_t total,
                                                                 const ChunkingPolicy &chunking,
                                                                 const SampleReader &read, QString *error)
{
    if (total <= chunking.thresholdSamples)
        return total;
    const std::int64_t nominalEnd = start + chunking.windowSamples;
    std::int64_t end = std::min(total, nominalEnd);
    if (nominalEnd < total) {
        const std::int64_t searchStart = std::max(start, end - chunking.overlapSamples);
        const auto samples = read(searchStart, end, error);
        if (!samples)
            return std::nullopt;
        end = searchStart + quietestCutOffset(*samples, ChunkingPolicy::searchBlockSize);
    }
    return end;
}

Segment LocalTranscriptionSession::shifted(Segment segment, std::int64_t offsetTicks, std::int64_t index)
{
    segment.startTime += offsetTicks;
    segment.endTime += offsetTicks;
    // A negative token time means none was computed; it stays as it is.
    for (Token &token : segment.tokens) {
        if (token.data.startTime >= 0)
            token.data.startTime += offsetTicks;
        if (token.data.endTime >= 0)
            token.data.endTime += offsetTicks;
    }
    segment.index = index;
    segment.id = index;
    return segment;
}

struct LocalTranscriptionSession::Run {
    TranscriptionTask task;
    const SourceAudio &sourceAudio;
    const DelegateLink &link;
    QList<Segment> segments;
    // Samples heard per detected language: a recording may change language
    // from window to window, and the one heard longest is the recording's.
    std::map<std::int32_t, std::int64_t> languageSamples;
    // Why the current window could not be read, if it could not.
    std::shared_ptr<QString> readError;
    // The device that ran the last window, and the GPU given up on the way.
    std::optional<QString> processor;
    std::optional<QString> failedProcessor;

    void report(TranscriptionTask::State state)
    {
        task.state = std::move(state);
        link.update(task);
    }
    void fail(const QString &message)
    {
        qCCritical(lcWhisper, "Transcribing Error: %s", qUtf8Printable(Log::privateValue(message)));
        report(TranscriptionTask::State::error(message));
    }
    QString taskId() const { return task.id.toString(QUuid::WithoutBraces); }
};

void LocalTranscriptionSession::run(const TranscriptionTask &task, const SourceAudio &sourceAudio,
                                    const DelegateLink &link)
{
    Run run{task, sourceAudio, link, {}, {}, {}, {}, {}};
    qCInfo(lcWhisper, "Reading audio samples");

    // Whatever way the run ends, the converted file goes and access to the
    // picked file ends.
    struct EndOfRun {
        QUrl fileURL;
        QString convertedPath;
        ~EndOfRun()
        {
            if (!convertedPath.isEmpty())
                removeConvertedAudio(convertedPath);
            FileAccess::end(fileURL);
        }
    } endOfRun{task.fileURL, {}};

    const bool byChannel = task.options.speakers == SpeakerLabeling::byChannel;
    ChannelEnergy channelEnergy;
    const std::optional<ConvertedAudio> converted = convert(run, byChannel ? &channelEnergy : nullptr);
    if (!converted)
        return;
    endOfRun.convertedPath = converted->wavURL;
    if (link.isTaskCanceled(run.task)) {
        qCInfo(lcWhisper, "Task #%s canceled during conversion; not transcribing", qUtf8Printable(run.taskId()));
        return;
    }
    // Said before the engine spends any time on it; a recording without a
    // tick of sound ends with no speech, as any does.
    if (byChannel && channelEnergy.channels < 2 && converted->sampleCount >= 160) {
        run.fail(QCoreApplication::translate("LocalTranscriptionSession",
                                             "Speakers by channel need a recording with two or more channels; "
                                             "this one has one."));
        return;
    }

    run.report(TranscriptionTask::State::progress(0));
    if (!transcribeWindows(run, *converted))
        return;

    Transcription transcription;
    transcription.id = task.id;
    transcription.fileName = task.fileName();
    transcription.sourceAudio = sourceAudio;
    transcription.segments = std::move(run.segments);
    if (byChannel)
        SpeakerLabels::labelByChannel(&transcription.segments, channelEnergy);
    transcription.task = task.options.task;
    transcription.detectedLanguage = mostHeardLanguage(run.languageSamples);
    // A recording that ended early is transcribed as far as it goes, and says so.
    transcription.shortfall = converted->shortfall;
    transcription.processor = run.processor;
    transcription.failedProcessor = run.failedProcessor;
    run.task.state = TranscriptionTask::State::done();
    link.finished(run.task, std::move(transcription));
}

std::optional<ConvertedAudio> LocalTranscriptionSession::convert(Run &run, ChannelEnergy *channelEnergy) const
{
    try {
        // The URL carries the name's bytes, which need not be UTF-8.
        return convertAudioFile(run.task.fileURL, run.task.fileType.extension, run.link.stopToken(), channelEnergy);
    } catch (const AudioConversionError &error) {
        if (error.kind() == AudioConversionError::Kind::canceled)
            qCInfo(lcWhisper, "Task #%s canceled during conversion; not transcribing", qUtf8Printable(run.taskId()));
        else
            run.fail(error.localizedDescription());
    }
    return std::nullopt;
}

bool LocalTranscriptionSession::transcribeWindows(Run &run, const ConvertedAudio &converted) const
{
    // Less than one 10 ms tick of sound says nothing, and the engine cannot
    // even detect a language in it: such a recording ends with no speech.
    const std::int64_t total = converted.sampleCount < 160 ? 0 : converted.sampleCount;
    const SampleReader read = [&](std::int64_t a, std::int64_t b, QString *error) {
        return readConverted(converted.wavURL, a, b, error);
    };
    for (std::int64_t start = 0; start < total;) {
        QString readError;
        const std::optional<std::int64_t> end = windowEnd(start, total, m_chunking, read, &readError);
        if (!end) {
            run.fail(readError);
            return false;
        }
        if (!transcribeWindow(run, converted.wavURL, Window{start, *end, total}))
            return false;
        start = *end;
        if (start < total && run.link.isTaskCanceled(run.task)) {
            qCInfo(lcWhisper, "Task #%s canceled between windows", qUtf8Printable(run.taskId()));
            return false;
        }
    }
    return true;
}

bool LocalTranscriptionSession::transcribeWindow(Run &run, const QString &wavPath, const Window &window) const
{
    qCInfo(lcWhisper, "Transcribing samples %lld\u2013%lld of %lld", static_cast<long long>(window.start),
           static_cast<long long>(window.end), static_cast<long long>(window.total));
    run.link.windowStarted(run.task, window.start, window.end, window.total);
    // Read on the engine's thread, which may outlive this call when the run is
    // taken over: the reader owns what it reads with. Its error is written
    // before the engine reports the failure, and read once that report came.
    run.readError = std::make_shared<QString>();
    const WhisperContext::SampleSource source = [wavPath, offset = window.start,
                                                 error = run.readError](std::int64_t from, std::int64_t to) {
        return readConverted(wavPath, offset + from, offset + to, error.get());
    };
    const std::shared_ptr<WhisperActionStream> stream =
        m_context->transcribe(window.end - window.start, source, run.sourceAudio, run.task.options);
    // A stop reaches the engine at once, not at its next progress report.
    const std::stop_callback stopEngine(run.link.stopToken(), [context = m_context] { context->cancel(); });
    while (std::optional<WhisperActionEvent> event = stream->next()) {
        switch (handle(run, *event, window)) {
        case Step::goOn: continue;
        case Step::windowDone: return true;
        case Step::runEnded: return false;
        }
    }
    // The stream ended without a final event: the engine was taken over.
    run.report(TranscriptionTask::State::error(
        QCoreApplication::translate("LocalTranscriptionSession", "Transcription failed.")));
    return false;
}

LocalTranscriptionSession::Step LocalTranscriptionSession::handle(Run &run, WhisperActionEvent &event,
                                                                  const Window &window) const
{
    if (const auto *segment = std::get_if<WhisperAction::NewSegment>(&event)) {
        // Segments count once their window has finished; these only show the way.
        qCInfo(lcWhisper, "New segment found: %s", qUtf8Printable(Log::privateValue(segment->segment.text)));
        return Step::goOn;
    }
    if (const auto *progress = std::get_if<WhisperAction::Progress>(&event)) {
        qCInfo(lcWhisper, "Progress: %f", progress->fraction * 100);
        if (!run.link.isTaskCanceled(run.task)) {
            const double done = progress->fraction * double(window.end - window.start) + double(window.start);
            run.report(TranscriptionTask::State::progress(done / double(window.total)));
        }
        return Step::goOn;
    }
    if (const auto *error = std::get_if<WhisperAction::Error>(&event)) {
        // A window that could not be read says why.
        run.fail(run.readError && !run.readError->isEmpty() ? *run.readError : error->error.localizedDescription());
        return Step::runEnded;
    }
    if (auto *finished = std::get_if<WhisperAction::Finished>(&event)) {
        qCInfo(lcWhisper, "Finished window of %lld segments", static_cast<long long>(finished->segments.size()));
        const std::int64_t offset = window.start / 160;
        for (Segment &segment : finished->segments)
            run.segments.append(shifted(std::move(segment), offset, run.segments.size()));
        if (finished->languageId)
            run.languageSamples[*finished->languageId] += window.end - window.start;
        if (!finished->processor.isEmpty())
            run.processor = finished->processor;
        if (finished->failedProcessor) {
            if (!run.failedProcessor)
                qCWarning(lcWhisper, "The GPU %s failed; the CPU finishes the task",
                          qUtf8Printable(*finished->failedProcessor));
            run.failedProcessor = finished->failedProcessor;
        }
        return Step::windowDone;
    }
    qCInfo(lcWhisper, "Cancel task: %s", qUtf8Printable(run.taskId()));
    run.report(TranscriptionTask::State::canceled());
    return Step::runEnded;
}
