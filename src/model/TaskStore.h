#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

#include "Transcription.h"
#include "TranscriptionTask.h"

// The task list the screens and the command-line tool show: every task in
// display order, and each finished task's transcription, which lives here
// once and is looked up by the task's id. Lives on the main thread; the
// queue reports its runs into it, the library keeps it on disk and fills it
// again at the next start.
//
// A transcription is held in memory while it is not safe anywhere else (just
// made, or the library keeps nothing); once the library has stored it, it
// stays only as long as a screen holds it, and the library reads it again
// when one asks.
class TaskStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY doneCountChanged)
    // Waiting or running: what quitting would stop.
    Q_PROPERTY(int activeCount READ activeCount NOTIFY activeCountChanged)

public:
    using State = TranscriptionTask::State;

    explicit TaskStore(QObject *parent = nullptr);

    const QList<TranscriptionTask> &tasks() const { return m_tasks; }
    std::optional<TranscriptionTask> task(const QUuid &id) const;
    qsizetype indexOf(const QUuid &id) const;
    bool contains(const QUuid &id) const { return indexOf(id) >= 0; }
    int count() const { return int(m_tasks.size()); }
    int doneCount() const { return m_doneCount; }
    int activeCount() const { return m_activeCount; }

    // At the end of the list, in the order given; a task without the time it
    // came is given the present one.
    void append(const TranscriptionTask &task);
    void append(const QList<TranscriptionTask> &tasks);
    // Many at `row` at once (the stored list, read back).
    void insert(qsizetype row, const QList<TranscriptionTask> &tasks);
    // A finished task (a saved transcription brought in) with its transcription, at once.
    void append(const TranscriptionTask &task, const std::shared_ptr<const Transcription> &transcription);
    // At `row` (a removal undone), with the transcription memory held for
    // it, if any; past the end is the end.
    void insert(qsizetype row, const TranscriptionTask &task,
                const std::shared_ptr<const Transcription> &transcription = nullptr);
    // Replaces the list's copy of the task with the same id; false when there is none.
    bool replace(const TranscriptionTask &task);
    bool setState(const QUuid &id, const State &state);
    // The task becomes `task` (done) and its transcription this one, at once.
    bool finish(const TranscriptionTask &task, const std::shared_ptr<const Transcription> &transcription);
    // The task leaves the list, and its transcription with it.
    bool remove(const QUuid &id);

    // The finished task's transcription, when it is in memory; else null
    // (the library reads it when asked).
    std::shared_ptr<const Transcription> transcription(const QUuid &id) const;
    // Gives a finished task its transcription (read back from the library,
    // or changed): held in memory until it is stored.
    void setTranscription(const QUuid &id, const std::shared_ptr<const Transcription> &transcription);
    // Gives speaker `from` of the task's transcription (in memory) the name
    // `to` everywhere in it; the changed transcription is then held and
    // stored as setTranscription() has it. False when nothing changed.
    bool renameSpeaker(const QUuid &id, const QString &from, const QString &to);
    // The same, for a transcription that is safe on disk already.
    void cacheTranscription(const QUuid &id, const std::shared_ptr<const Transcription> &transcription);
    // The transcription is stored: memory keeps it only while it is used.
    // Nothing happens when it was replaced since (`stored` is not the current one).
    void releaseTranscription(const QUuid &id, const std::shared_ptr<const Transcription> &stored);
    // Whether the transcription is held in memory for want of a safe copy elsewhere.
    bool isHeldInMemory(const QUuid &id) const { return m_held.contains(id); }

Q_SIGNALS:
    // Around every change of the rows, for the list models shown of them.
    void tasksAboutToBeInserted(int first, int last);
    void tasksInserted(int first, int last);
    void taskAboutToBeRemoved(int row, const QUuid &id);
    void taskRemoved(int row, const QUuid &id);
    // The stored copy of a task changed (its state, language, times, place of its file).
    void taskChanged(int row, const QUuid &id);
    // A finished task has a transcription (new, changed, or read back).
    void transcriptionChanged(const QUuid &id);
    void countChanged();
    void doneCountChanged();
    void activeCountChanged();

private:
    void stamp(TranscriptionTask &task) const;
    void recount();
    void replaceAt(qsizetype row, const TranscriptionTask &task);

    QList<TranscriptionTask> m_tasks;
    // Transcriptions with no safe copy elsewhere, and those only cached.
    QHash<QUuid, std::shared_ptr<const Transcription>> m_held;
    QHash<QUuid, std::weak_ptr<const Transcription>> m_cached;
    int m_doneCount = 0;
    int m_activeCount = 0;
};
