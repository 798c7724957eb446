#include "DetailViewModel.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <algorithm>
#include <cmath>

#include "export/ExportController.h"
#include "export/TimeText.h"
#include "library/SearchText.h"
#include "model/Log.h"
#include "model/NativePath.h"
#include "model/Preference.h"
#include "model/SpeakerLabels.h"

namespace {

const QString transcriptMode = QStringLiteral("transcript");
const QString segmentsMode = QStringLiteral("segments");

const Transcription &emptyTranscription()
{
    static const Transcription empty;
    return empty;
}

} // namespace

DetailViewModel::DetailViewModel(QObject *parent)
    : QObject(parent),
      m_segments(new SegmentListModel(this)),
      m_editor(new TranscriptionEditor(this))
{
    connect(m_editor, &TranscriptionEditor::changed, this, &DetailViewModel::edited);
}

void DetailViewModel::setStore(TaskStore *store)
{
    if (m_store == store)
        return;
    if (m_store)
        m_store->disconnect(this);
    m_store = store;
    if (m_store) {
        connect(m_store, &TaskStore::transcriptionChanged, this, &DetailViewModel::taskUpdated);
        connect(m_store, &TaskStore::taskChanged, this, [this](int, const QUuid &id) { taskUpdated(id); });
    }
    Q_EMIT storeChanged();
    load();
}

void DetailViewModel::setLibrary(TranscriptionLibrary *library)
{
    if (m_library == library)
        return;
    if (m_library)
        m_library->disconnect(this);
    m_library = library;
    m_editor->setLibrary(m_library);
    if (m_library) {
        connect(m_library, &TranscriptionLibrary::transcriptionUnavailable, this,
                [this](const QUuid &id, const QString &reason) {
                    if (id != QUuid::fromString(m_taskId) || isLoaded())
                        return;
                    m_loadError = reason;
                    Q_EMIT loadErrorChanged();
                });
    }
    Q_EMIT libraryChanged();
    load();
}

void DetailViewModel::setTaskId(const QString &taskId)
{
    if (m_taskId == taskId)
        return;
    m_taskId = taskId;
    Q_EMIT taskIdChanged();
    load();
}

void DetailViewModel::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    findFocus();
}

void DetailViewModel::setFileName(const QString &fileName)
{
    if (m_fileName == fileName)
        return;
    m_fileName = fileName;
    Q_EMIT fileNameChanged();
}

void DetailViewModel::componentComplete()
{
    m_complete = true;
    load();
}

// The store's transcription, or the library's read of it.
void DetailViewModel::load()
{
    // The properties are set one after the other while the screen is made;
    // look the task up once they are all there.
    if (!m_complete || !m_store || m_taskId.isEmpty())
        return;
    const QUuid id = QUuid::fromString(m_taskId);
    const std::optional<TranscriptionTask> task = m_store->task(id);
    if (!task || !task->state.is(TranscriptionTask::State::Kind::done)) {
        qCCritical(lcMain, "Detail view opened for a task without a transcription: %s", qUtf8Printable(m_taskId));
        return;
    }
    setRecording(task->fileURL);
    if (isLoaded())
        return;
    if (std::shared_ptr<const Transcription> transcription = m_store->transcription(id)) {
        m_transcription = std::move(transcription);
        m_segments->setSegments(m_transcription->segments);
        opened(*task);
        findFocus();
        Q_EMIT loadedChanged();
        Q_EMIT transcriptTextChanged();
        return;
    }
    if (m_library && !m_requested) {
        m_requested = true;
        m_library->requestTranscription(id);
    }
}

// The editor takes the transcription as it opened, with the recording's length.
void DetailViewModel::opened(const TranscriptionTask &task)
{
    const std::int64_t recordingEnd = task.duration > 0 ? std::int64_t(std::llround(task.duration * 100)) : -1;
    m_editor->open(m_store, task.id, m_transcription, recordingEnd);
    m_segmentPlaces.reset();
}

void DetailViewModel::edited(const TranscriptionEdits::SegmentChange &change)
{
    m_transcription = m_editor->transcription();
    m_segmentPlaces.reset();
    m_segments->applyChange(change);
    Q_EMIT loadedChanged();
    Q_EMIT transcriptTextChanged();
}

const QList<std::pair<int, qint64>> &DetailViewModel::segmentPlaces() const
{
    if (!m_segmentPlaces) {
        QList<std::pair<int, qint64>> places;
        const QString text = transcriptText();
        qsizetype from = 0;
        for (const Segment &segment : transcription().segments) {
            const QString words = trimmedText(segment.text);
            if (words.isEmpty())
                continue;
            const qsizetype at = text.indexOf(words, from);
            if (at < 0)
                continue;
            places.append({int(at), segment.id});
            from = at + words.size();
        }
        m_segmentPlaces = std::move(places);
    }
    return *m_segmentPlaces;
}

double DetailViewModel::segmentAtTextPosition(int position) const
{
    const QList<std::pair<int, qint64>> &places = segmentPlaces();
    auto after = std::upper_bound(places.begin(), places.end(), position,
                                  [](int at, const std::pair<int, qint64> &place) { return at < place.first; });
    return after == places.begin() ? (places.isEmpty() ? -1 : double(places.first().second))
                                   : double(std::prev(after)->second);
}

int DetailViewModel::textPositionOfSegment(double segmentId) const
{
    for (const auto &[at, id] : segmentPlaces()) {
        if (id == qint64(segmentId))
            return at;
    }
    return -1;
}

void DetailViewModel::taskUpdated(const QUuid &id)
{
    if (id == QUuid::fromString(m_taskId))
        load();
}

// The recording plays from where it is, unless it is gone.
void DetailViewModel::setRecording(const QUrl &url)
{
    QUrl playable = url;
    if (playable.isLocalFile() && !NativePath::isFile(NativePath::fromUrl(playable)))
        playable.clear();
    if (url == m_recordingUrl && playable == m_audioUrl)
        return;
    m_recordingUrl = url;
    m_audioUrl = playable;
    Q_EMIT audioUrlChanged();
}

bool DetailViewModel::isRecordingMissing() const
{
    return m_audioUrl.isEmpty() && !m_recordingUrl.isEmpty();
}

QString DetailViewModel::recordingName() const
{
    return m_recordingUrl.fileName();
}

bool DetailViewModel::locate(const QUrl &url)
{
    const QByteArray path = NativePath::fromUrl(url);
    if (path.isEmpty() || !NativePath::isFile(path)) {
        //: message: the file chosen with "Locate…" cannot be used
        Q_EMIT locateFailed(tr("“%1” is not a file.").arg(url.fileName()));
        return false;
    }
    std::optional<TranscriptionTask> task = m_store ? m_store->task(QUuid::fromString(m_taskId)) : std::nullopt;
    if (!task)
        return false;
    task->fileURL = NativePath::toUrl(path);
    task->fileSize = QFileInfo(QFile::decodeName(path)).size();
    qCInfo(lcMain, "Recording of task#%s located", qUtf8Printable(m_taskId));
    m_store->replace(*task);
    return true;
}

void DetailViewModel::findFocus()
{
    qint64 segmentId = -1;
    int start = -1;
    int length = 0;
    const SearchText::Query query = SearchText::parse(m_searchText);
    if (isLoaded() && !query.isEmpty()) {
        for (const Segment &segment : m_transcription->segments) {
            if (SearchText::containsAnyTerm(segment.text, query)) {
                segmentId = segment.id;
                break;
            }
        }
        const QList<SearchText::Match> matches = SearchText::find(transcriptText(), query);
        for (const SearchText::Match &match : matches) {
            if (start < 0 || match.start < start) {
                start = int(match.start);
                length = int(match.length);
            }
        }
    }
    if (segmentId == m_focusSegmentId && start == m_focusTextStart && length == m_focusTextLength)
        return;
    m_focusSegmentId = segmentId;
    m_focusTextStart = start;
    m_focusTextLength = length;
    Q_EMIT focusChanged();
}

void DetailViewModel::setTranscription(const Transcription &transcription, const QUrl &audioUrl)
{
    if (isLoaded())
        return;
    m_transcription = std::make_shared<const Transcription>(transcription);
    m_recordingUrl = audioUrl;
    m_audioUrl = audioUrl;
    m_segments->setSegments(transcription.segments);
    TranscriptionTask task;
    task.id = QUuid::fromString(m_taskId);
    opened(task);
    findFocus();
    Q_EMIT audioUrlChanged();
    Q_EMIT loadedChanged();
    Q_EMIT transcriptTextChanged();
}

QStringList DetailViewModel::speakers() const
{
    return SpeakerLabels::speakers(transcription());
}

bool DetailViewModel::renameSpeaker(const QString &from, const QString &to)
{
    return m_editor->renameSpeaker(from, to);
}

void DetailViewModel::setPreference(Preference *preference)
{
    if (m_preference == preference)
        return;
    if (m_preference)
        m_preference->disconnect(this);
    m_preference = preference;
    m_viewMode.reset();
    if (m_preference)
        connect(m_preference, &Preference::textExportFormatChanged, this, &DetailViewModel::transcriptTextChanged);
}

Preference &DetailViewModel::preference() const
{
    if (!m_preference)
        const_cast<DetailViewModel *>(this)->setPreference(&Preference::shared());
    return *m_preference;
}

const Transcription &DetailViewModel::transcription() const
{
    return m_transcription ? *m_transcription : emptyTranscription();
}

QString DetailViewModel::summary() const
{
    return summaryLine(transcription());
}

QString DetailViewModel::transcriptText() const
{
    return ExportController().plainText(transcription(), preference().textExportFormat());
}

bool DetailViewModel::isParagraphLayout() const
{
    return preference().textExportFormat() == TextFormat::paragraph;
}

QString DetailViewModel::viewMode() const
{
    if (!m_viewMode) {
        const QString stored = preference().store().value(QLatin1String(Preference::detailViewModeKey)).toString();
        m_viewMode = stored == segmentsMode ? segmentsMode : transcriptMode;
    }
    return *m_viewMode;
}

void DetailViewModel::setViewMode(const QString &mode)
{
    if ((mode != transcriptMode && mode != segmentsMode) || mode == viewMode())
        return;
    const QString before = content();
    m_viewMode = mode;
    SettingsStore &store = preference().store();
    store.setValue(QLatin1String(Preference::detailViewModeKey), mode);
    store.sync();
    Q_EMIT viewModeChanged();
    if (content() != before)
        Q_EMIT contentChanged();
}

void DetailViewModel::setPresentedExport(bool presented)
{
    if (m_presentedExport == presented)
        return;
    m_presentedExport = presented;
    Q_EMIT isPresentedExportChanged();
}

void DetailViewModel::setAvailableWidth(qreal width)
{
    if (qFuzzyCompare(m_availableWidth, width))
        return;
    const bool wasRegular = isRegularWidth();
    const QString before = content();
    m_availableWidth = width;
    Q_EMIT availableWidthChanged();
    if (isRegularWidth() != wasRegular)
        Q_EMIT isRegularWidthChanged();
    if (content() != before)
        Q_EMIT contentChanged();
}

QString DetailViewModel::content() const
{
    if (viewMode() != segmentsMode)
        return QStringLiteral("transcript");
    return isRegularWidth() ? QStringLiteral("regularBrowser") : QStringLiteral("compactBrowser");
}

qsizetype DetailViewModel::wordCount(const QString &text)
{
    qsizetype words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

qsizetype DetailViewModel::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    while (finder.toNextBoundary() != -1)
        ++characters;
    return characters;
}

QString DetailViewModel::summaryLine(const Transcription &transcription)
{
    const QString text = transcription.text();
    const double seconds =
        transcription.segments.isEmpty() ? 0.0 : double(transcription.segments.last().endTime) / 100.0;
    //: transcription summary, after its duration
    QString line = durationText(seconds) + QStringLiteral(" · ")
                   + tr("%n words", nullptr, int(wordCount(text)))
                   //: transcription summary, after the number of words
                   + QStringLiteral(" · ") + tr("%n characters", nullptr, int(characterCount(text)));
    const std::optional<SourceAudio> spoken =
        transcription.detectedLanguage
            ? transcription.detectedLanguage
            : (transcription.sourceAudio.isAuto() ? std::nullopt : std::optional(transcription.sourceAudio));
    if (transcription.task == SpeechTask::translate && spoken) {
        //: transcription summary: translated into English from the language detected or chosen
        line += QStringLiteral(" · ") + tr("Translated from %1").arg(spoken->displayName());
    } else if (transcription.task == SpeechTask::translate) {
        //: transcription summary: translated into English (no speech heard to name a language)
        line += QStringLiteral(" · ") + tr("Translated into English");
    } else if (transcription.detectedLanguage) {
        //: transcription summary: the language heard when it was detected automatically
        line += QStringLiteral(" · ") + tr("Detected: %1").arg(transcription.detectedLanguage->displayName());
    } else if (!transcription.sourceAudio.isAuto() && !transcription.sourceAudio.displayName().isEmpty()) {
        //: transcription summary: the language chosen for the run instead of automatic detection
        line += QStringLiteral(" · ") + tr("Language: %1").arg(transcription.sourceAudio.displayName());
    }
    if (transcription.processor) {
        //: transcription summary: the device the speech engine ran on ("CPU", "Vulkan0 (Radeon RX 6600)")
        line += QStringLiteral(" · ") + tr("Processor: %1").arg(*transcription.processor);
        if (transcription.failedProcessor) {
            //: transcription summary, after the processor: the GPU that failed, after which the CPU went on
            line += u' ' + tr("(%1 failed)").arg(*transcription.failedProcessor);
        }
    }
    // A recording that ended early says how much of it the text covers.
    if (transcription.shortfall)
        line += QStringLiteral(" · ") + transcription.shortfall->description();
    //: transcription summary: a person corrected the engine's result
    if (transcription.edited)
        line += QStringLiteral(" · ") + tr("Edited");
    return line;
}
