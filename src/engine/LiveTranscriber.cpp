#include "LiveTranscriber.h"

#include <algorithm>
#include <variant>

#include "LocalTranscriptionSession.h"
#include "WhisperContext.h"
#include "model/Log.h"

namespace {

constexpr std::int64_t samplesPerTick = 160;

QString lineText(const QList<Segment> &segments)
{
    QStringList texts;
    for (const Segment &segment : segments) {
        const QString text = segment.text.trimmed();
        if (!text.isEmpty() && !segment.isNonSpeech())
            texts.append(text);
    }
    return texts.join(QLatin1Char(' '));
}

} // namespace

LiveTranscriber::LiveTranscriber(std::shared_ptr<WhisperContext> context, SourceAudio sourceAudio, Reports reports,
                                 Policy policy)
    : m_context(std::move(context)),
      m_sourceAudio(std::move(sourceAudio)),
      m_reports(std::move(reports)),
      m_policy(policy),
      m_worker([this](const std::stop_token &stop) { work(stop); })
{
}

LiveTranscriber::~LiveTranscriber()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
    // A window being decoded stops at the engine's next check.
    m_context->cancel();
    m_worker.request_stop();
    m_worker.join();
}

void LiveTranscriber::push(std::span<const float> samples)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            return;
        m_incoming.insert(m_incoming.end(), samples.begin(), samples.end());
        if (std::int64_t(m_incoming.size()) < m_policy.pauseCheckSamples)
            return;
    }
    m_wake.notify_one();
}

void LiveTranscriber::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_one();
}

std::optional<std::int64_t> LiveTranscriber::pauseCut(const std::vector<VoiceActivity::Region> &regions,
                                                      std::int64_t windowTicks, std::int64_t pauseTicks)
{
    std::optional<std::int64_t> cut;
    for (size_t i = 0; i < regions.size(); ++i) {
        const std::int64_t next = i + 1 < regions.size() ? regions[i + 1].start : windowTicks;
        const std::int64_t silence = next - regions[i].end;
        if (silence >= pauseTicks)
            cut = regions[i].end + std::min(silence, pauseTicks) / 2;
    }
    return cut;
}

void LiveTranscriber::work(const std::stop_token &stop)
{
    bool finishing = false;
    while (waitForSamples(stop, &finishing)) {
        step(finishing);
        if (finishing)
            break;
    }
    if (!finishing)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
    }
    const auto most = std::max_element(m_languageSamples.begin(), m_languageSamples.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    if (most != m_languageSamples.end())
        m_result.detectedLanguage = SourceAudio::forId(most->first);
    m_reports.done(m_result);
}

bool LiveTranscriber::waitForSamples(const std::stop_token &stop, bool *finishing)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] {
        return m_cancelled || m_finishing || stop.stop_requested()
               || std::int64_t(m_incoming.size()) >= m_policy.pauseCheckSamples;
    });
    if (m_cancelled || stop.stop_requested())
        return false;
    *finishing = m_finishing;
    m_waiting = std::int64_t(m_incoming.size());
    m_window.insert(m_window.end(), m_incoming.begin(), m_incoming.end());
    std::vector<float>().swap(m_incoming);
    m_sinceHeard += m_waiting;
    return true;
}

void LiveTranscriber::step(bool finishing)
{
    if (std::int64_t(m_window.size()) > m_policy.backlogSamples)
        dropOldest(std::int64_t(m_window.size()) - m_policy.windowSamples);

    bool speechLeft = true;
    while (!m_window.empty()) {
        const std::int64_t length = std::min(std::int64_t(m_window.size()), m_policy.windowSamples);
        const std::span<const float> window(m_window.data(), size_t(length));
        const std::optional<std::vector<float>> probabilities = m_context->speechProbabilities(window);
        std::optional<std::int64_t> cut;
        if (probabilities) {
            const std::vector<VoiceActivity::Region> regions =
                VoiceActivity::regions(*probabilities, VoiceActivity::Params{});
            if (regions.empty()) {
                // Silence: nothing to decode. The last second stays, in case
                // speech starts there.
                const std::int64_t keep = finishing ? 0 : std::min(length, std::int64_t(16000));
                m_window.erase(m_window.begin(), m_window.begin() + (length - keep));
                m_windowStart += length - keep;
                speechLeft = false;
                if (std::int64_t(m_window.size()) <= m_policy.windowSamples)
                    break;
                continue;
            }
            if (const auto ticks = pauseCut(regions, length / samplesPerTick, m_policy.pauseTicks))
                cut = std::min(length, *ticks * samplesPerTick);
        }
        const bool full = std::int64_t(m_window.size()) >= m_policy.windowSamples;
        if (!cut && (full || finishing))
            cut = length;
        if (!cut)
            break;
        commit(*cut, true);
        speechLeft = true;
        if (!finishing && std::int64_t(m_window.size()) < m_policy.windowSamples)
            break;
    }
    if (finishing) {
        // The last lines too, before the end is reported.
        m_lines.heard.clear();
        report();
        return;
    }

    if (!speechLeft || m_window.empty()) {
        m_lines.heard.clear();
    } else if (!m_behind && m_sinceHeard >= m_policy.stepSamples) {
        std::optional<std::int32_t> language;
        if (const auto segments = decode(m_window, &language))
            m_lines.heard = lineText(*segments);
        m_sinceHeard = 0;
    }

    {
        std::lock_guard lock(m_mutex);
        const auto waiting = std::int64_t(m_incoming.size());
        // Hysteresis: behind once two steps piled up during one, caught up
        // once less than one pause check waits.
        if (waiting >= 2 * m_policy.stepSamples)
            m_behind = true;
        else if (waiting < m_policy.pauseCheckSamples)
            m_behind = false;
    }
    report();
}

void LiveTranscriber::report()
{
    m_lines.behind = m_behind;
    m_lines.committedSamples = m_windowStart;
    m_reports.lines(m_lines);
    m_lines.committed.clear();
}

void LiveTranscriber::commit(std::int64_t end, bool hasSpeech)
{
    std::optional<std::int32_t> language;
    QList<Segment> segments;
    if (hasSpeech) {
        const auto decoded = decode(std::span<const float>(m_window.data(), size_t(end)), &language);
        if (decoded)
            segments = *decoded;
        else
            m_result.failed = true;
    }
    const std::int64_t offsetTicks = m_windowStart / samplesPerTick;
    for (const Segment &segment : std::as_const(segments)) {
        const Segment placed =
            LocalTranscriptionSession::shifted(segment, offsetTicks, std::int64_t(m_result.segments.size()));
        m_result.segments.append(placed);
        m_lines.committed.append(placed);
    }
    if (language)
        m_languageSamples[*language] += end;
    m_window.erase(m_window.begin(), m_window.begin() + end);
    m_windowStart += end;
    // What was heard is now committed; the rest is heard again at the next step.
    m_lines.heard.clear();
    m_sinceHeard = m_policy.stepSamples;
    qCDebug(lcWhisper, "Live: committed %lld segment(s) up to sample %lld", static_cast<long long>(segments.size()),
            static_cast<long long>(m_windowStart));
}

std::optional<QList<Segment>> LiveTranscriber::decode(std::span<const float> samples,
                                                      std::optional<std::int32_t> *language)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return std::nullopt;
    }
    const auto stream = m_context->transcribe(std::vector<float>(samples.begin(), samples.end()), m_sourceAudio,
                                              RunOptions{}, WhisperContext::Decoding::quick);
    while (std::optional<WhisperActionEvent> event = stream->next()) {
        if (auto *finished = std::get_if<WhisperAction::Finished>(&*event)) {
            *language = finished->languageId;
            return std::move(finished->segments);
        }
        if (std::holds_alternative<WhisperAction::Error>(*event)
            || std::holds_alternative<WhisperAction::Canceled>(*event))
            return std::nullopt;
    }
    return std::nullopt;
}

void LiveTranscriber::dropOldest(std::int64_t count)
{
    count = std::clamp<std::int64_t>(count, 0, std::int64_t(m_window.size()));
    qCWarning(lcWhisper, "Live: the engine is behind; %lld s not transcribed live",
              static_cast<long long>(count / 16000));
    m_window.erase(m_window.begin(), m_window.begin() + count);
    m_windowStart += count;
    m_result.skippedSamples += count;
}
