#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>

#include "LibraryDatabase.h"
#include "model/Transcription.h"
#include "model/TranscriptionTask.h"

class LibraryThread;
class TaskStore;

// One hit of a search: a task whose name or transcription holds every term.
struct LibraryHit {
    QUuid task;
    // Escaped rich text around the first match in the text, the match in
    // bold; empty when only the name matched.
    QString snippet;
};

// The library as the application and the command-line tool use it, on the
// main thread: the file is read and written on a thread of its own, so that
// the main thread never waits for the disk.
//
// Following a task store, it fills the store with the stored list when it
// starts and then keeps what changes: every task as it is added, each state
// the queue reports (not each percent), each finished transcription, and
// removals (after a while, so that Undo can take one back). A write that
// fails (a full disk, a locked file) is tried again every few seconds, and
// `notice` says why; what was stored before stays as it was. Without
// keeping, it writes nothing at all and searches what is in memory.
class TranscriptionLibrary : public QObject {
    Q_OBJECT
    // The stored list has been read into the store (at once without keeping).
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY loadedChanged)
    // What went wrong with the file, for the user; empty when all is well.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool isKeeping READ isKeeping NOTIFY isKeepingChanged)
    // The file with its journal, in bytes (a QML number).
    Q_PROPERTY(double sizeOnDisk READ sizeOnDiskNumber NOTIFY sizeOnDiskChanged)

public:
    // How long a removed task can still be taken back; its removal reaches
    // the file a little later, so that an Undo in the last moment finds it.
    static constexpr int undoMs = 10000;
    static constexpr int removalDelayMs = undoMs + 2000;
    static constexpr int retryMs = 5000;
    // How long edits pause before the search index reads their text.
    static constexpr int reindexMs = 2000;

    // The library at `path` (LibraryDatabase::defaultPath() for the user's);
    // without keeping nothing is opened.
    TranscriptionLibrary(const QString &path, bool keep, QObject *parent = nullptr);
    // Finishes every write posted (removals waiting for their Undo too), then
    // joins the thread.
    ~TranscriptionLibrary() override;

    // Reads the stored list into the store, then keeps the store's changes.
    void follow(TaskStore *store);
    // Starts or stops writing. Turned on, it stores everything the store
    // holds; turned off, it writes nothing more (removals aside).
    void setKeeping(bool keep);

    bool isLoaded() const { return m_loaded; }
    QString notice() const { return m_notice; }
    bool isKeeping() const { return m_keeping; }
    qint64 sizeOnDisk() const { return m_sizeOnDisk; }
    double sizeOnDiskNumber() const { return double(m_sizeOnDisk); }
    const QString &path() const { return m_path; }

    // Reads a stored transcription into the store (which then says
    // transcriptionChanged), or says transcriptionUnavailable.
    void requestTranscription(const QUuid &taskId);
    // Reads the engine's result of a stored transcription, as it was before
    // any edit: originalRead or originalUnavailable follows.
    void requestOriginal(const QUuid &taskId);
    // Searches names and transcriptions; searchFinished comes with the hits
    // in list order, once with the first snippets and, when there are more
    // hits, again with all of them. A later search makes an earlier one moot.
    void search(const QString &typed);
    // Removes every task that is not waiting or running, with its
    // transcription, at once (no Undo, the pending ones' included), and
    // compacts the file.
    Q_INVOKABLE void deleteAll();
    // Whether a finished task may leave the list and stay here: it is stored
    // whole, or nothing is kept at all.
    bool canClear(const QUuid &id) const;
    // The tasks are about to leave the store for "Clear Finished": the file
    // keeps them and their transcriptions, and the list no longer shows
    // them, not at the next start either.
    void clearFromList(const QList<QUuid> &ids);
    // Whether a task removed from the store can still come back whole: its
    // removal has not gone to the file (or it was never there).
    bool canTakeBack(const QUuid &id) const;
    Q_INVOKABLE void dismissNotice();

    // Without a store: a finished task added (the command-line tool).
    void add(const TranscriptionTask &task, std::shared_ptr<const Transcription> transcription);
    // Blocks until every write posted so far has been tried, the removals
    // waiting for their Undo first, and takes in their answers; without a
    // store, a write that failed is tried twice more. For quitting, the
    // command-line tool and tests.
    void flush();
    // Whether some write has not landed (yet), or none can.
    bool hasUnsavedChanges() const { return !m_unsaved.isEmpty() || (m_keeping && !m_writable); }
    // The tasks whose writes have not landed, those on their way included.
    int unsavedCount() const { return int(m_unsaved.size()); }
    // The tasks a write of which failed and none has landed since, for the
    // question before quitting (quitting lands what is on its way).
    int failedCount() const { return int(m_failed.size()); }
    // Why the file could not be used or written, last; empty while it could.
    QString problem() const { return m_problem; }
    // Whether the file holds the task, as far as this side knows.
    bool isStored(const QUuid &id) const { return m_stored.contains(id); }

Q_SIGNALS:
    void loadedChanged();
    void noticeChanged();
    void isKeepingChanged();
    void sizeOnDiskChanged();
    void transcriptionUnavailable(const QUuid &taskId, const QString &reason);
    void originalRead(const QUuid &taskId, const std::shared_ptr<const Transcription> &original);
    void originalUnavailable(const QUuid &taskId, const QString &reason);
    void searchFinished(const QString &typed, const QList<LibraryHit> &hits);
    // A write of the task landed.
    void stored(const QUuid &taskId);
    void unsavedCountChanged();
    // deleteAll() removed everything: no removal can be taken back.
    void deletedAll();

private:
    struct Write;
    struct Answer;

    void startOpening();
    void loaded(const QList<TranscriptionTask> &tasks);
    void otherProgramChanged(const QList<TranscriptionTask> &tasks);
    void connectStore();
    void tasksInserted(int first, int last);
    void taskChanged(const QUuid &id);
    void transcriptionChanged(const QUuid &id);
    void taskRemoved(const QUuid &id);
    // The removals whose Undo is over, or all of them.
    void removeNow(bool all = false);
    void scheduleRemovals();
    void retry();
    void reindex();
    void setUnsaved(const QUuid &id, std::optional<quint64> generation);
    void write(const TranscriptionTask &task, std::shared_ptr<const Transcription> transcription = nullptr);
    void post(const std::shared_ptr<Write> &write);
    void answered(const Answer &answer);
    void setSize(qint64 size);
    void setNotice(const QString &notice, bool fromWrite);
    void showOpenProblem(LibraryDatabase::Problem problem, const QString &text, const QString &keptAside);

    QString m_path;
    bool m_keeping;
    // Tasks leaving the store that are kept in the file.
    QSet<QUuid> m_clearing;
    bool m_loaded = false;
    // Whether the file takes writes: false when it could not be opened for
    // them (until then, writes wait in the thread's queue).
    bool m_writable = true;
    QString m_notice;
    bool m_noticeFromWrite = false;
    QString m_problem;
    qint64 m_sizeOnDisk = 0;
    QPointer<TaskStore> m_store;

    // What was last posted of each task (progress fractions aside), so that
    // only real changes go to the disk, and the transcription it carried.
    QHash<QUuid, TranscriptionTask> m_written;
    QHash<QUuid, std::weak_ptr<const Transcription>> m_writtenTranscription;
    // Tasks the file holds, as far as this side knows.
    QSet<QUuid> m_stored;
    // Writes that did not land, by task: the newest one's generation.
    QHash<QUuid, quint64> m_unsaved;
    // Of those, the ones whose last answered write failed.
    QSet<QUuid> m_failed;
    // Writes posted and not answered yet, by task.
    QHash<QUuid, int> m_inFlight;
    quint64 m_generation = 0;
    // Removals waiting for their Undo to run out, each with its time.
    QHash<QUuid, QDeadlineTimer> m_removals;
    QTimer m_removalTimer;
    QTimer m_retryTimer;
    QTimer m_reindexTimer;
    std::shared_ptr<std::atomic<quint64>> m_currentSearch;
    // The file's data version when last looked at, on the library's thread.
    std::shared_ptr<std::optional<qint64>> m_lastVersion = std::make_shared<std::optional<qint64>>();
    // Without a store, the writes that failed: flush tries them again.
    QList<std::shared_ptr<Write>> m_failedWrites;

    // Whether the file was asked for (keeping was on at some point).
    bool m_opened = false;
    // Last: it goes first, and its jobs reach what is above.
    std::unique_ptr<LibraryThread> m_thread;
};

Q_DECLARE_METATYPE(LibraryHit)
