/*
 * Edits one task's transcription with undo, and finds and replaces text in it. An edit is computed
 * as a result by the TranscriptionEdits functions, checked in make, and pushed as a command whose
 * redo calls apply; undo and later redos reach apply too. There the new transcription replaces the
 * shared immutable one, goes to the store and is announced, and the matches are searched again. A
 * segment's typed draft lives outside the transcription until commitEditing turns it into an edit,
 * so most operations commit it first. The original for a revert may have to come from the library,
 * which answers by signal.
 */
#include "TranscriptionEditor.h"

#include <QUndoCommand>

#include <cmath>

#include "library/TranscriptionLibrary.h"
#include "model/Log.h"
#include "model/SpeakerLabels.h"
#include "model/TaskStore.h"

namespace Edits = TranscriptionEdits;

// One edit: the stretch of segments it changed, both ways. The first redo
// takes the transcription the edit made, which is the same.
class TranscriptionEditor::EditCommand : public QUndoCommand {
public:
    // The edited flag is read from the member m_made, which is declared and so initialized
    // earlier, because the parameter has been moved from by then.
    EditCommand(TranscriptionEditor *editor, const QString &name, std::shared_ptr<const Transcription> made,
                Edits::SegmentChange change, bool editedBefore)
        : QUndoCommand(name),
          m_editor(editor),
          m_made(std::move(made)),
          m_change(std::move(change)),
          m_editedBefore(editedBefore),
          m_editedAfter(m_made->edited)
    {
    }

    // QUndoStack::push calls redo at once, so the first call publishes the finished transcription
    // and later ones rebuild it from the change.
    void redo() override
    {
        if (m_made) {
            // The exchange empties m_made, so the command stops holding a whole transcription and
            // keeps just the changed stretch.
            m_editor->apply(std::exchange(m_made, nullptr), m_change);
            return;
        }
        step(m_change.apply(m_editor->m_transcription->segments), m_editedAfter, m_change);
    }

    void undo() override
    {
        // The inserted and removed stretches trade places, so that listeners to changed get the
        // step as it runs backwards.
        Edits::SegmentChange back{m_change.first, m_change.inserted, m_change.removed};
        step(m_change.undo(m_editor->m_transcription->segments), m_editedBefore, back);
    }

private:
    // Works on a copy, since others may still hold the current transcription and rely on it
    // staying as it is. The edited flag is restored with the segments, so undoing the first edit
    // makes the transcription unedited again.
    void step(QList<Segment> segments, bool edited, const Edits::SegmentChange &change)
    {
        auto transcription = std::make_shared<Transcription>(*m_editor->m_transcription);
        transcription->segments = std::move(segments);
        transcription->edited = edited;
        m_editor->apply(std::move(transcription), change);
    }

    TranscriptionEditor *m_editor;
    std::shared_ptr<const Transcription> m_made;
    Edits::SegmentChange m_change;
    bool m_editedBefore;
    bool m_editedAfter;
};

TranscriptionEditor::TranscriptionEditor(QObject *parent) : QObject(parent)
{
    connect(&m_undo, &QUndoStack::indexChanged, this, &TranscriptionEditor::undoStateChanged);
    connect(&m_undo, &QUndoStack::canUndoChanged, this, &TranscriptionEditor::undoStateChanged);
    connect(&m_undo, &QUndoStack::canRedoChanged, this, &TranscriptionEditor::undoStateChanged);
}

TranscriptionEditor::~TranscriptionEditor()
{
    // The commands refer to this editor: they go before its members do.
    m_undo.clear();
}

void TranscriptionEditor::open(TaskStore *store, const QUuid &taskId,
                               std::shared_ptr<const Transcription> transcription, std::int64_t recordingEnd)
{
    const bool wasEdited = isEdited();
    m_store = store;
    m_taskId = taskId;
    m_transcription = std::move(transcription);
    m_recordingEnd = recordingEnd;
    // An unedited transcription is its own original. For an edited one the original stays unknown
    // until the library delivers it.
    m_original = m_transcription && !m_transcription->edited ? m_transcription : nullptr;
    // The old commands hold stretches of the previous transcription and would not fit the new one.
    m_undo.clear();
    updateMatches();
    if (isEdited() != wasEdited)
        Q_EMIT editedChanged();
}

void TranscriptionEditor::setLibrary(TranscriptionLibrary *library)
{
    if (m_library == library)
        return;
    // Without this, the former library's answers would still reach the editor.
    if (m_library)
        m_library->disconnect(this);
    m_library = library;
    if (!m_library)
        return;
    connect(m_library, &TranscriptionLibrary::originalRead, this,
            [this](const QUuid &id, const std::shared_ptr<const Transcription> &original) {
                // The answer comes later, and another task may have been opened since the request.
                if (id != m_taskId)
                    return;
                m_original = original;
                // The original is kept for later reverts in either case. Taking the flag down as
                // it is read lets one request lead to at most one revert.
                if (std::exchange(m_revertWanted, false))
                    revertTo(*original);
            });
    connect(m_library, &TranscriptionLibrary::originalUnavailable, this, [this](const QUuid &id, const QString &why) {
        if (id == m_taskId && std::exchange(m_revertWanted, false))
            refuse(why);
    });
}

QString TranscriptionEditor::undoText() const
{
    //: menu entry; %1 names the edit, like "Split Segment"
    return m_undo.canUndo() ? tr("Undo %1").arg(m_undo.undoText()) : tr("Undo");
}

QString TranscriptionEditor::redoText() const
{
    //: menu entry; %1 names the edit, like "Split Segment"
    return m_undo.canRedo() ? tr("Redo %1").arg(m_undo.redoText()) : tr("Redo");
}

// The way each edit takes into the undo stack. False means refused, with the reason in the
// message; a result that changes nothing returns true but adds no undo step.
bool TranscriptionEditor::make(const Edits::Result &result, const QString &name)
{
    if (!result.refusal.isEmpty()) {
        refuse(result.refusal);
        return false;
    }
    // An accepted edit takes away the refusal shown for an earlier one.
    setMessage(QString());
    if (!result.isChanged())
        return true;
    auto made = std::make_shared<const Transcription>(*result.transcription);
    Edits::SegmentChange change = Edits::SegmentChange::between(m_transcription->segments, made->segments);
    // The stack owns the command and runs its redo inside push, so m_transcription is already the
    // new one when make returns. That is why the flag from before the edit is passed in here.
    m_undo.push(new EditCommand(this, name, std::move(made), std::move(change), m_transcription->edited));
    return true;
}

// Every edit, undo and redo ends here. The new transcription is in place before anything is
// signalled, so listeners to changed read the new segments.
void TranscriptionEditor::apply(std::shared_ptr<const Transcription> transcription, const Edits::SegmentChange &change)
{
    const bool wasEdited = isEdited();
    // Alive until the library has taken the new one: the change between them is what it writes.
    const std::shared_ptr<const Transcription> previous = std::exchange(m_transcription, std::move(transcription));
    if (m_store)
        m_store->setTranscription(m_taskId, m_transcription);
    qCInfo(lcMain, "Transcription of task#%s edited", qUtf8Printable(m_taskId.toString(QUuid::WithoutBraces)));
    Q_EMIT changed(change);
    if (isEdited() != wasEdited)
        Q_EMIT editedChanged();
    // With an empty find text there are no matches for the edit to move.
    if (!m_findText.isEmpty())
        updateMatches();
}

void TranscriptionEditor::refuse(const QString &why)
{
    setMessage(why);
}

void TranscriptionEditor::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
}

void TranscriptionEditor::setDraftText(const QString &text)
{
    if (m_draft == text)
        return;
    m_draft = text;
    Q_EMIT draftTextChanged();
}

void TranscriptionEditor::beginEditing(double segmentId)
{
    if (!m_transcription)
        return;
    // Ids arrive as doubles and are converted back to whole numbers before they are compared.
    const qsizetype at = m_transcription->indexOfSegment(qint64(segmentId));
    if (at < 0)
        return;
    // Moving on to another segment commits the draft of the one left, as the single draft is about
    // to be overwritten.
    if (isEditing() && m_editingId != qint64(segmentId))
        commitEditing();
    m_editingId = qint64(segmentId);
    setDraftText(trimmedText(m_transcription->segments[at].text));
    Q_EMIT editingChanged();
}

// Returns true when nothing is being edited, so callers can use it as a plain precondition. When
// the text is refused, editing goes on with the draft intact and the caller's own edit must not
// run.
bool TranscriptionEditor::commitEditing()
{
    if (!isEditing())
        return true;
    //: undo step: a segment's text was changed
    if (!make(Edits::setText(*m_transcription, m_editingId, m_draft), tr("Edit Text")))
        return false;
    cancelEditing();
    return true;
}

void TranscriptionEditor::cancelEditing()
{
    if (!isEditing())
        return;
    // An id of -1 stands for no segment being edited.
    m_editingId = -1;
    Q_EMIT editingChanged();
}

bool TranscriptionEditor::split(double segmentId, int cursor)
{
    if (!m_transcription)
        return false;
    // What is typed counts: the draft is the text to split.
    if (isEditing() && m_editingId == qint64(segmentId) && !commitEditing())
        return false;
    cancelEditing();
    //: undo step
    return make(Edits::split(*m_transcription, qint64(segmentId), cursor), tr("Split Segment"));
}

bool TranscriptionEditor::mergeWithNext(double segmentId)
{
    if (!m_transcription || !commitEditing())
        return false;
    //: undo step
    return make(Edits::mergeWithNext(*m_transcription, qint64(segmentId)), tr("Merge Segments"));
}

bool TranscriptionEditor::removeSegment(double segmentId)
{
    if (!m_transcription)
        return false;
    // The draft of the segment being deleted is dropped, as committing it would add an undo step
    // for text about to go. A draft in another segment is committed first.
    if (m_editingId == qint64(segmentId))
        cancelEditing();
    else if (!commitEditing())
        return false;
    //: undo step
    return make(Edits::remove(*m_transcription, qint64(segmentId)), tr("Delete Segment"));
}

// Returns the new segment's id, or -1 when nothing was inserted.
double TranscriptionEditor::insertAfter(double segmentId)
{
    if (!m_transcription || !commitEditing())
        return -1;
    //: undo step
    if (!make(Edits::insertAfter(*m_transcription, qint64(segmentId), m_recordingEnd), tr("Insert Segment")))
        return -1;
    // The edit has replaced the list, so the position is looked up afresh; the new segment is the
    // one right after it.
    const qsizetype at = m_transcription->indexOfSegment(qint64(segmentId));
    if (at < 0 || at + 1 >= m_transcription->segments.size())
        return -1;
    const double inserted = double(m_transcription->segments[at + 1].id);
    Q_EMIT segmentRequested(inserted);
    return inserted;
}

bool TranscriptionEditor::setTimes(double segmentId, const QString &start, const QString &end)
{
    const std::optional<std::int64_t> from = Edits::parseTime(start);
    const std::optional<std::int64_t> to = Edits::parseTime(end);
    // When both times are unreadable, the message names the start.
    if (!from || !to) {
        //: editing: a typed time is not a time; %1 is what was typed
        refuse(tr("“%1” is not a time like 00:01:02.500.").arg(!from ? start : end));
        return false;
    }
    if (!m_transcription)
        return false;
    //: undo step
    return make(Edits::retime(*m_transcription, qint64(segmentId), *from, *to, m_recordingEnd), tr("Change Times"));
}

bool TranscriptionEditor::nudge(double segmentId, bool end, int milliseconds)
{
    if (!m_transcription)
        return false;
    const qsizetype at = m_transcription->indexOfSegment(qint64(segmentId));
    if (at < 0)
        return false;
    const Segment &segment = m_transcription->segments[at];
    // Times are kept in ticks of 10 ms, so 500 ms moves an edge by 50 ticks. The division drops
    // the remainder: 25 ms gives 2 ticks, and less than 10 ms gives none.
    const std::int64_t ticks = milliseconds / 10;
    // One edge moves and the other keeps its time.
    const std::int64_t start = segment.startTime + (end ? 0 : ticks);
    const std::int64_t stop = segment.endTime + (end ? ticks : 0);
    //: undo step
    return make(Edits::retime(*m_transcription, segment.id, start, stop, m_recordingEnd), tr("Change Times"));
}

QString TranscriptionEditor::timeText(double ticks)
{
    // Negative times show as zero. With 10 ms ticks, 6250 is 62.5 seconds and gives 00:01:02.500.
    const ClockTime time = ClockTime::fromTicks(std::max<std::int64_t>(0, std::int64_t(ticks)));
    return QStringLiteral("%1:%2:%3.%4")
        .arg(time.hours, 2, 10, QLatin1Char('0'))
        .arg(time.minutes, 2, 10, QLatin1Char('0'))
        .arg(time.seconds, 2, 10, QLatin1Char('0'))
        .arg(time.milliseconds, 3, 10, QLatin1Char('0'));
}

double TranscriptionEditor::startOf(double segmentId) const
{
    // A missing transcription and an unknown id both end as -1, which callers can tell from a
    // start at 0.
    const qsizetype at = m_transcription ? m_transcription->indexOfSegment(qint64(segmentId)) : -1;
    return at < 0 ? -1 : double(m_transcription->segments[at].startTime);
}

double TranscriptionEditor::endOf(double segmentId) const
{
    const qsizetype at = m_transcription ? m_transcription->indexOfSegment(qint64(segmentId)) : -1;
    return at < 0 ? -1 : double(m_transcription->segments[at].endTime);
}

bool TranscriptionEditor::renameSpeaker(const QString &from, const QString &to)
{
    if (!m_transcription || !commitEditing())
        return false;
    Transcription renamed = SpeakerLabels::renamed(*m_transcription, from, to);
    // A name that no segment carries, or one renamed to itself, adds no undo step and returns
    // false.
    if (renamed.segments == m_transcription->segments)
        return false;
    renamed.edited = true;
    //: undo step: a speaker was given another name everywhere
    return make(Edits::Result{std::move(renamed), QString()}, tr("Rename Speaker"));
}

void TranscriptionEditor::undo()
{
    // The draft was taken from text that the step may replace, so it is dropped and not committed;
    // a commit would also push a new command and cut off the redo steps.
    cancelEditing();
    m_undo.undo();
}

void TranscriptionEditor::redo()
{
    cancelEditing();
    m_undo.redo();
}

// Reverts at once when the original is known. Otherwise the library is asked, and the revert
// follows when its answer arrives.
void TranscriptionEditor::revertToOriginal()
{
    if (!m_transcription || !commitEditing())
        return;
    if (m_original) {
        revertTo(*m_original);
        return;
    }
    if (!m_library) {
        //: editing: "Revert to Original" without the library that keeps the engine's result
        refuse(tr("The original transcription is not kept."));
        return;
    }
    // Raised before the request, so that the answer finds it however soon it comes.
    m_revertWanted = true;
    m_library->requestOriginal(m_taskId);
}

// A revert is an edit like the others and can itself be undone.
void TranscriptionEditor::revertTo(const Transcription &original)
{
    //: undo step
    make(Edits::revert(*m_transcription, original), tr("Revert to Original"));
}

void TranscriptionEditor::setFindText(const QString &text)
{
    if (m_findText == text)
        return;
    m_findText = text;
    // The matches first: what follows findChanged reads them.
    updateMatches();
    Q_EMIT findChanged();
}

void TranscriptionEditor::setReplaceText(const QString &text)
{
    if (m_replaceText == text)
        return;
    m_replaceText = text;
    Q_EMIT replaceTextChanged();
}

void TranscriptionEditor::setMatchCase(bool on)
{
    if (m_options.matchCase == on)
        return;
    m_options.matchCase = on;
    updateMatches();
    Q_EMIT findChanged();
}

void TranscriptionEditor::setWholeWords(bool on)
{
    if (m_options.wholeWords == on)
        return;
    m_options.wholeWords = on;
    updateMatches();
    Q_EMIT findChanged();
}

// Searches the transcription again after a change of text, options or segments, and chooses which
// match is current.
void TranscriptionEditor::updateMatches()
{
    // After an edit the pattern and options are the same, so the finder is reused.
    if (!m_finder || m_finder->pattern() != m_findText || m_finder->options() != m_options)
        m_finder = std::make_unique<TextFinder>(m_findText, m_options);
    // Remembered before the list is replaced, because the index alone says nothing about the new
    // matches.
    const TextFinder::Match before = m_current >= 0 ? m_matches.value(m_current) : TextFinder::Match{};
    m_matches = m_transcription ? m_finder->find(*m_transcription) : QList<TextFinder::Match>();
    ++m_matchRevision;
    Q_EMIT matchesChanged();
    // The current match stays where it was in the text, or the next one takes its place.
    int current = m_matches.isEmpty() ? -1 : 0;
    if (before.segmentId >= 0 && m_transcription) {
        const qsizetype segmentAt = m_transcription->indexOfSegment(before.segmentId);
        // Takes the first match at or after the old place. If the old one was at 10 in a segment
        // that now has matches at 4 and 25, the one at 25 becomes current. If the old segment is
        // gone, its position is -1 and the first match qualifies; if nothing follows, the first
        // match stays chosen.
        for (int i = 0; i < m_matches.size(); ++i) {
            const qsizetype at = m_transcription->indexOfSegment(m_matches[i].segmentId);
            if (at > segmentAt || (at == segmentAt && m_matches[i].start >= before.start)) {
                current = i;
                break;
            }
        }
    }
    // No index equals -2, so setCurrent signals even when the number stays the same, since another
    // match may now stand behind it.
    m_current = -2;
    setCurrent(current);
}

void TranscriptionEditor::setCurrent(int current)
{
    if (m_current == current)
        return;
    m_current = current;
    // The current match has its own colour in highlighted, so moving it changes how the matches
    // look and counts as a new revision.
    ++m_matchRevision;
    Q_EMIT currentMatchChanged();
    Q_EMIT matchesChanged();
}

double TranscriptionEditor::currentMatchSegmentId() const
{
    return m_current >= 0 ? double(m_matches[m_current].segmentId) : -1;
}

int TranscriptionEditor::currentMatchStart() const
{
    return m_current >= 0 ? int(m_matches[m_current].start) : -1;
}

int TranscriptionEditor::currentMatchLength() const
{
    return m_current >= 0 ? int(m_matches[m_current].length) : 0;
}

// The index counts from 0 and the text from 1: index 2 among 7 matches reads "3 of 7".
QString TranscriptionEditor::matchPosition() const
{
    if (m_findText.isEmpty())
        return QString();
    if (m_matches.isEmpty())
        //: find bar: nothing matches what was typed
        return tr("No matches");
    //: find bar: the current match's place among all of them
    return tr("%1 of %2").arg(m_current + 1).arg(m_matches.size());
}

// Searches the given text itself, so the ranges fit a text that is not a segment, such as a block
// of the running text.
QList<TextFinder::Range> TranscriptionEditor::matchesIn(const QString &text) const
{
    return m_finder ? m_finder->find(text) : QList<TextFinder::Range>();
}

bool TranscriptionEditor::hasMatchesIn(double segmentId) const
{
    return std::any_of(m_matches.begin(), m_matches.end(),
                       [segmentId](const TextFinder::Match &match) { return match.segmentId == qint64(segmentId); });
}

QString TranscriptionEditor::highlighted(double segmentId, const QString &text) const
{
    QString html;
    qsizetype from = 0;
    for (int i = 0; i < m_matches.size(); ++i) {
        const TextFinder::Match &match = m_matches[i];
        // A match that reaches past the end of the given text was found in a different text and is
        // left out.
        if (match.segmentId != qint64(segmentId) || match.start + match.length > text.size())
            continue;
        const bool current = i == m_current;
        // Each piece is escaped on its own, because match positions count plain characters and
        // escaping makes the text longer: one ampersand becomes five characters.
        html += text.mid(from, match.start - from).toHtmlEscaped();
        html += current ? QStringLiteral("<span style=\"background-color:#ff9f0a;color:#000000\">")
                        : QStringLiteral("<span style=\"background-color:#ffd60a;color:#000000\">");
        html += text.mid(match.start, match.length).toHtmlEscaped() + QStringLiteral("</span>");
        from = match.start + match.length;
    }
    html += text.mid(from).toHtmlEscaped();
    // Line breaks come last, as tags put in earlier would have been escaped and shown as text.
    return html.replace(u'\n', QStringLiteral("<br>"));
}

void TranscriptionEditor::findNext()
{
    if (m_matches.isEmpty())
        return;
    // Wraps from the last match to the first: with 3 matches, 2 is followed by 0. The segment is
    // requested even if a single match stays current, so the view can return to it.
    setCurrent(int((m_current + 1) % m_matches.size()));
    Q_EMIT segmentRequested(currentMatchSegmentId());
}

void TranscriptionEditor::findPrevious()
{
    if (m_matches.isEmpty())
        return;
    // Adding the size first keeps the remainder from going negative: with 3 matches, 0 goes to 2.
    setCurrent(int((m_current - 1 + m_matches.size()) % m_matches.size()));
    Q_EMIT segmentRequested(currentMatchSegmentId());
}

bool TranscriptionEditor::replaceCurrent()
{
    if (m_current < 0 || !m_transcription || !commitEditing())
        return false;
    //: undo step
    if (!make(Edits::replace(*m_transcription, m_matches[m_current], m_replaceText), tr("Replace")))
        return false;
    // The edit has already run the search again through apply, so the current match is now the one
    // at or after the replaced place, or none is left.
    if (m_current >= 0)
        Q_EMIT segmentRequested(currentMatchSegmentId());
    return true;
}

// All the replacements form one undo step, and the count comes back through the pointer. An empty
// find replaces nothing and returns 0.
int TranscriptionEditor::replaceAll()
{
    if (!m_transcription || !m_finder || m_finder->isEmpty() || !commitEditing())
        return 0;
    qsizetype count = 0;
    //: undo step
    make(Edits::replaceAll(*m_transcription, *m_finder, m_replaceText, &count), tr("Replace All"));
    return int(count);
}
