#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "model/TextFinder.h"
#include "model/Transcription.h"
#include "model/TranscriptionEdits.h"

class TaskStore;
class TranscriptionLibrary;

// The corrections of one opened transcription: the segment being typed in,
// every edit as a step of its undo stack, find and replace. Each edit makes
// the store's transcription the edited one at once, and the library stores
// it from there; nothing waits for a Save. Refused edits change nothing and
// say why in `message`.
class TranscriptionEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each transcription's screen has its own.")
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoStateChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoStateChanged)
    // "Undo Split Segment"
    Q_PROPERTY(QString undoText READ undoText NOTIFY undoStateChanged)
    Q_PROPERTY(QString redoText READ redoText NOTIFY undoStateChanged)
    Q_PROPERTY(bool isEdited READ isEdited NOTIFY editedChanged)
    // The segment whose text is being typed (a QML number holds any id), or -1.
    Q_PROPERTY(double editingId READ editingIdNumber NOTIFY editingChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY editingChanged)
    // What is typed there, until it is committed.
    Q_PROPERTY(QString draftText READ draftText WRITE setDraftText NOTIFY draftTextChanged)
    // Why the last edit was refused; empty after one that was made.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

    Q_PROPERTY(QString findText READ findText WRITE setFindText NOTIFY findChanged)
    Q_PROPERTY(QString replaceText READ replaceText WRITE setReplaceText NOTIFY replaceTextChanged)
    Q_PROPERTY(bool matchCase READ matchCase WRITE setMatchCase NOTIFY findChanged)
    Q_PROPERTY(bool wholeWords READ wholeWords WRITE setWholeWords NOTIFY findChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY matchesChanged)
    // The current match's place among them, or -1.
    Q_PROPERTY(int currentMatch READ currentMatch NOTIFY currentMatchChanged)
    Q_PROPERTY(double currentMatchSegmentId READ currentMatchSegmentId NOTIFY currentMatchChanged)
    Q_PROPERTY(int currentMatchStart READ currentMatchStart NOTIFY currentMatchChanged)
    Q_PROPERTY(int currentMatchLength READ currentMatchLength NOTIFY currentMatchChanged)
    // "3 of 12", "No matches", or empty without a find text.
    Q_PROPERTY(QString matchPosition READ matchPosition NOTIFY currentMatchChanged)
    // How far a key moves a time, in milliseconds.
    Q_PROPERTY(int nudgeMs READ nudgeMilliseconds CONSTANT)
    // Changes whenever the matches do: bindings that highlight them read it.
    Q_PROPERTY(int matchRevision READ matchRevision NOTIFY matchesChanged)

public:
    // The nudge of a time by keys.
    static constexpr int nudgeMs = 100;

    explicit TranscriptionEditor(QObject *parent = nullptr);
    static int nudgeMilliseconds() { return nudgeMs; }
    ~TranscriptionEditor() override;

    // Edits this transcription of the store's task; `recordingEnd` is the
    // recording's length in ticks (negative when unknown).
    void open(TaskStore *store, const QUuid &taskId, std::shared_ptr<const Transcription> transcription,
              std::int64_t recordingEnd);
    // For "Revert to Original".
    void setLibrary(TranscriptionLibrary *library);
    const std::shared_ptr<const Transcription> &transcription() const { return m_transcription; }
    QUndoStack *undoStack() { return &m_undo; }

    bool canUndo() const { return m_undo.canUndo(); }
    bool canRedo() const { return m_undo.canRedo(); }
    QString undoText() const;
    QString redoText() const;
    bool isEdited() const { return m_transcription && m_transcription->edited; }
    bool isEditing() const { return m_editingId >= 0; }
    qint64 editingId() const { return m_editingId; }
    double editingIdNumber() const { return double(m_editingId); }
    QString draftText() const { return m_draft; }
    void setDraftText(const QString &text);
    QString message() const { return m_message; }

    // Typing in a segment.
    Q_INVOKABLE void beginEditing(double segmentId);
    // The draft becomes the segment's text; false (still editing) when refused.
    Q_INVOKABLE bool commitEditing();
    Q_INVOKABLE void cancelEditing();

    // The structure and the times; each is one undo step. `cursor` is a place
    // in the segment's text as shown (the draft's, while it is typed in).
    Q_INVOKABLE bool split(double segmentId, int cursor);
    Q_INVOKABLE bool mergeWithNext(double segmentId);
    Q_INVOKABLE bool removeSegment(double segmentId);
    // The new segment's id, or -1.
    Q_INVOKABLE double insertAfter(double segmentId);
    // Typed times, "HH:MM:SS.mmm".
    Q_INVOKABLE bool setTimes(double segmentId, const QString &start, const QString &end);
    // Moves the start (or the end) by `milliseconds`.
    Q_INVOKABLE bool nudge(double segmentId, bool end, int milliseconds);
    // "00:01:02.340"
    Q_INVOKABLE static QString timeText(double ticks);
    Q_INVOKABLE double startOf(double segmentId) const;
    Q_INVOKABLE double endOf(double segmentId) const;

    // Every segment of speaker `from` is `to`'s; false when nothing changed.
    Q_INVOKABLE bool renameSpeaker(const QString &from, const QString &to);

    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    // The engine's result again, as one undoable step (read from the library
    // when this screen did not see it).
    Q_INVOKABLE void revertToOriginal();

    QString findText() const { return m_findText; }
    void setFindText(const QString &text);
    QString replaceText() const { return m_replaceText; }
    void setReplaceText(const QString &text);
    bool matchCase() const { return m_options.matchCase; }
    void setMatchCase(bool on);
    bool wholeWords() const { return m_options.wholeWords; }
    void setWholeWords(bool on);
    int matchCount() const { return int(m_matches.size()); }
    int currentMatch() const { return m_current; }
    double currentMatchSegmentId() const;
    int currentMatchStart() const;
    int currentMatchLength() const;
    QString matchPosition() const;
    int matchRevision() const { return m_matchRevision; }
    // The matches in a text of the transcription's (the running text).
    QList<TextFinder::Range> matchesIn(const QString &text) const;
    // The segment's text, escaped, with its matches marked (the current one
    // apart); `text` as the list shows it.
    Q_INVOKABLE QString highlighted(double segmentId, const QString &text) const;
    Q_INVOKABLE bool hasMatchesIn(double segmentId) const;

    Q_INVOKABLE void findNext();
    Q_INVOKABLE void findPrevious();
    Q_INVOKABLE bool replaceCurrent();
    // Every match at once, as one undo step; how many.
    Q_INVOKABLE int replaceAll();

Q_SIGNALS:
    void undoStateChanged();
    void editedChanged();
    void editingChanged();
    void draftTextChanged();
    void messageChanged();
    void findChanged();
    void replaceTextChanged();
    void matchesChanged();
    void currentMatchChanged();
    // The transcription changed by this stretch of its segments (an edit, an undo).
    void changed(const TranscriptionEdits::SegmentChange &change);
    // The screens should show this segment (a match, a new segment).
    void segmentRequested(double segmentId);

private:
    class EditCommand;

    bool make(const TranscriptionEdits::Result &result, const QString &name);
    void apply(std::shared_ptr<const Transcription> transcription, const TranscriptionEdits::SegmentChange &change);
    void refuse(const QString &why);
    void setMessage(const QString &message);
    void revertTo(const Transcription &original);
    void updateMatches();
    void setCurrent(int current);

    QPointer<TaskStore> m_store;
    QPointer<TranscriptionLibrary> m_library;
    QUuid m_taskId;
    std::shared_ptr<const Transcription> m_transcription;
    // The engine's result, once seen (as opened unedited, or read back).
    std::shared_ptr<const Transcription> m_original;
    bool m_revertWanted = false;
    std::int64_t m_recordingEnd = -1;
    QUndoStack m_undo;
    qint64 m_editingId = -1;
    QString m_draft;
    QString m_message;

    QString m_findText;
    QString m_replaceText;
    TextFinder::Options m_options;
    std::unique_ptr<TextFinder> m_finder;
    QList<TextFinder::Match> m_matches;
    int m_current = -1;
    int m_matchRevision = 0;
};
