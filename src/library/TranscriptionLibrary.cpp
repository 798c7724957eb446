/*
 * Keeps the library file in step with the task store and answers reads and searches from both.
 * Signals of the store become Write jobs for the library thread, which alone touches the database;
 * each job's Answer is posted back to this object, where the bookkeeping of stored, unsaved,
 * in-flight and removed tasks is updated. Removals wait for a deadline so that they can be undone,
 * and failed writes are repeated by a timer. The file is opened at most once, and what it holds is
 * merged into the store when the first reading arrives. Tasks coming from the file are noted as
 * written before they enter the store, or its signals would send them straight back.
 */
#include "TranscriptionLibrary.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

#include "LibraryThread.h"
#include "SearchText.h"
#include "model/Log.h"
#include "model/PostedCall.h"
#include "model/TaskStore.h"

using State = TranscriptionTask::State;
using Problem = LibraryDatabase::Problem;

namespace {

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

// What the file keeps of a task: its progress is not worth a write.
TranscriptionTask persistedForm(TranscriptionTask task)
{
    // Both kinds collapse to progress 0, so a task moving from 10 to 60 compares equal to its last
    // written form and taskChanged posts nothing.
    if (task.state.is(State::Kind::progress) || task.state.is(State::Kind::loading))
        task.state = State::progress(0);
    return task;
}

// A task the file does not hold (yet), as search sees it.
struct InMemory {
    QUuid id;
    QString name;
    std::shared_ptr<const Transcription> transcription;
};

// Every term in the name or anywhere in the text; the snippet at the first
// segment holding one. Nothing when `moot` says the answer is no longer wanted.
QList<LibraryHit> searchInMemory(const QList<InMemory> &candidates, const SearchText::Query &query,
                                 const std::function<bool()> &moot)
{
    QList<LibraryHit> hits;
    for (const InMemory &candidate : candidates) {
        if (moot())
            return {};
        // Name and segments are matched as one text, so one term may be in the name and another in
        // any segment. The line breaks keep the last word of one segment from joining the first of
        // the next.
        QString all = candidate.name;
        if (candidate.transcription) {
            for (const Segment &segment : candidate.transcription->segments)
                all += u'\n' + segment.text;
        }
        if (SearchText::find(all, query).isEmpty())
            continue;
        // The snippet stays empty when no segment holds a term, as when only the name matches.
        LibraryHit hit{candidate.id, QString()};
        if (candidate.transcription) {
            for (const Segment &segment : candidate.transcription->segments) {
                if (SearchText::containsAnyTerm(segment.text, query)) {
                    hit.snippet = SearchText::snippet(segment.text, query);
                    break;
                }
            }
        }
        hits.append(hit);
    }
    return hits;
}

// The first hits come with snippets at once; the rest follow.
constexpr qsizetype firstSnippets = 30;

} // namespace

// One job for the library thread. It is shared between the job, its answer and the list of failed
// writes, and must not change once posted, since the other thread reads it.
struct TranscriptionLibrary::Write {
    enum class Kind {
        task,
        finished,
        removal,
        clearing
    };
    Kind kind = Kind::task;
    TranscriptionTask task;
    std::shared_ptr<const Transcription> transcription;
    // The transcription posted before this one (what an edit changed).
    std::shared_ptr<const Transcription> previous;
    // Filled for removal and clearing only. An empty list makes post and answered take the id from
    // `task`, so neither kind may be posted without ids.
    QList<QUuid> removed;
    // Numbers the writes, so that an answer can tell whether a newer write of the same task has
    // been posted since.
    quint64 generation = 0;
};

// The outcome of a Write, with the database's problem text and size copied on the library thread,
// so that this side need not ask the database.
struct TranscriptionLibrary::Answer {
    std::shared_ptr<Write> write;
    bool ok = false;
    Problem problem = Problem::none;
    QString text;
    qint64 size = 0;
};

TranscriptionLibrary::TranscriptionLibrary(const QString &path, bool keep, QObject *parent)
    : QObject(parent),
      m_path(path),
      m_keeping(keep),
      m_currentSearch(std::make_shared<std::atomic<quint64>>(0))
{
    m_removalTimer.setSingleShot(true);
    connect(&m_removalTimer, &QTimer::timeout, this, [this] { removeNow(); });
    // Each new start() begins the interval again, so a series of edits leads to one reindexing
    // after the last of them.
    m_reindexTimer.setSingleShot(true);
    m_reindexTimer.setInterval(reindexMs);
    connect(&m_reindexTimer, &QTimer::timeout, this, &TranscriptionLibrary::reindex);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(retryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &TranscriptionLibrary::retry);
    // Another program (the command-line tool) may add to the file meanwhile.
    auto lastVersion = m_lastVersion;
    m_thread = std::make_unique<LibraryThread>([this, lastVersion](LibraryDatabase *database, const std::stop_token &) {
        if (!database || !database->isOpen())
            return;
        // The last version seen is shared by this job and the one in startOpening; both run on the
        // library thread. Tasks are only read again when it differs.
        const std::optional<qint64> version = database->dataVersion();
        if (!version || version == *lastVersion)
            return;
        *lastVersion = version;
        // The captures are evaluated here, on the library thread; the body runs later on this
        // object's side with the copies.
        postCall(this, [this, tasks = database->tasks(), size = database->sizeOnDisk()] {
            setSize(size);
            otherProgramChanged(tasks);
        });
    });
    // Without keeping there is no file to wait for, so the library counts as loaded at once.
    if (m_keeping)
        startOpening();
    else
        m_loaded = true;
}

// The order matters: last writes and removals are posted, then the thread is ended, then its
// answers are taken in. Taking the answers in earlier would miss those of jobs still running, and
// the count of unsaved tasks would be wrong.
TranscriptionLibrary::~TranscriptionLibrary()
{
    // What failed to land is tried once more, with what the store holds now,
    // and every removal goes: the program is ending.
    m_retryTimer.stop();
    if (m_store && m_keeping) {
        // keys() is a copy, since write() changes m_unsaved during the loop. A task with a write
        // in flight is skipped, as that write will still run.
        for (const QUuid &id : m_unsaved.keys()) {
            const std::optional<TranscriptionTask> task = m_store->task(id);
            if (task && m_inFlight.value(id) == 0)
                write(*task, m_store->isHeldInMemory(id) ? m_store->transcription(id) : nullptr);
        }
    }
    removeNow(true);
    reindex();
    m_thread.reset();
    // The thread ran every job; their answers say what landed.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (!m_unsaved.isEmpty())
        qCCritical(lcMain, "Library: %lld task(s) could not be stored", static_cast<long long>(m_unsaved.size()));
}

// m_opened stays true even if keeping is switched off later, so the file can still be read and
// removals still reach it.
void TranscriptionLibrary::startOpening()
{
    if (m_opened)
        return;
    m_opened = true;
    const QString path = m_path;
    auto lastVersion = m_lastVersion;
    m_thread->open([path] { return std::make_unique<LibraryDatabase>(path); });
    m_thread->post([this, lastVersion](LibraryDatabase *database, const std::stop_token &) {
        // Changes after this reading come from another program: the idle
        // job's look at the version tells.
        *lastVersion = database->dataVersion();
        postCall(this,
                 [this, tasks = database->tasks(), problem = database->problem(), text = database->problemText(),
                  aside = database->keptAsidePath(), size = database->sizeOnDisk(), writable = database->isWritable()] {
                     // Write permission, notice and size are set before loaded(), so whoever hears
                     // loadedChanged finds them in place.
                     m_writable = writable;
                     showOpenProblem(problem, text, aside);
                     setSize(size);
                     loaded(tasks);
                 });
    });
}

// Only signals from now on are followed; tasks already in the store are not written here.
void TranscriptionLibrary::follow(TaskStore *store)
{
    m_store = store;
    connectStore();
}

void TranscriptionLibrary::connectStore()
{
    connect(m_store, &TaskStore::tasksInserted, this, &TranscriptionLibrary::tasksInserted);
    connect(m_store, &TaskStore::taskChanged, this, [this](int, const QUuid &id) { taskChanged(id); });
    connect(m_store, &TaskStore::transcriptionChanged, this, &TranscriptionLibrary::transcriptionChanged);
    connect(m_store, &TaskStore::taskRemoved, this, [this](int, const QUuid &id) { taskRemoved(id); });
}

void TranscriptionLibrary::setKeeping(bool keep)
{
    if (keep == m_keeping)
        return;
    m_keeping = keep;
    Q_EMIT isKeepingChanged();
    if (!keep) {
        // Nothing is waiting to be stored any more, so retries end. Pending removals are left
        // alone and still go to the file.
        m_unsaved.clear();
        m_failed.clear();
        Q_EMIT unsavedCountChanged();
        m_retryTimer.stop();
        return;
    }
    // What the file held comes in; what the store holds now goes to the file.
    startOpening();
    // Every task is written, whatever m_written says: changes made while keeping was off were
    // noted there without reaching the file. The opening job, if there is one, was queued before
    // these writes.
    if (m_store) {
        for (const TranscriptionTask &task : m_store->tasks())
            write(task, m_store->isHeldInMemory(task.id) ? m_store->transcription(task.id) : nullptr);
    }
}

// Merges the file's tasks into the store. All of them count as stored, but those the store already
// has, or whose removal is pending, are not inserted again.
void TranscriptionLibrary::loaded(const QList<TranscriptionTask> &tasks)
{
    QList<TranscriptionTask> fresh;
    const QSet<QUuid> present = [this] {
        QSet<QUuid> ids;
        if (m_store) {
            for (const TranscriptionTask &task : m_store->tasks())
                ids.insert(task.id);
        }
        return ids;
    }();
    for (const TranscriptionTask &task : tasks) {
        m_stored.insert(task.id);
        if (m_store && !present.contains(task.id) && !m_removals.contains(task.id)) {
            // Must be noted before the insert below: the store's signal leads to tasksInserted,
            // which would otherwise write every loaded task back.
            m_written.insert(task.id, persistedForm(task));
            fresh.append(task);
        }
    }
    qCInfo(lcMain, "Library: %lld task(s) stored", static_cast<long long>(tasks.size()));
    // Before what this session added meanwhile: they were added before it.
    if (m_store)
        m_store->insert(0, fresh);
    // A library that started without keeping is loaded already, so switching keeping on later
    // emits nothing here.
    if (!m_loaded) {
        m_loaded = true;
        Q_EMIT loadedChanged();
    }
}

// Takes in additions only; a task the store already has keeps its state here, even if the other
// program changed it.
void TranscriptionLibrary::otherProgramChanged(const QList<TranscriptionTask> &tasks)
{
    if (!m_store)
        return;
    QSet<QUuid> present;
    for (const TranscriptionTask &task : m_store->tasks())
        present.insert(task.id);
    QList<TranscriptionTask> added;
    for (const TranscriptionTask &task : tasks) {
        // A task that is stored but not present was cleared from the list or is being removed, and
        // must not come back.
        if (present.contains(task.id) || m_stored.contains(task.id) || m_removals.contains(task.id))
            continue;
        m_stored.insert(task.id);
        m_written.insert(task.id, persistedForm(task));
        added.append(task);
    }
    m_store->append(added);
}

// Both rows are included. Tasks added by loaded and otherProgramChanged come through here too and
// stop at the comparison with m_written.
void TranscriptionLibrary::tasksInserted(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const TranscriptionTask &task = m_store->tasks().at(row);
        // Taken back before its removal reached the file: it never left.
        const bool undone = m_removals.remove(task.id) > 0;
        if (!undone && m_written.contains(task.id) && m_written.value(task.id) == persistedForm(task))
            continue;
        write(task, m_store->isHeldInMemory(task.id) ? m_store->transcription(task.id) : nullptr);
    }
}

void TranscriptionLibrary::taskChanged(const QUuid &id)
{
    const std::optional<TranscriptionTask> task = m_store->task(id);
    // The store drops out of date signals here as well: the id may no longer name a task.
    if (!task || (m_written.contains(id) && m_written.value(id) == persistedForm(*task)))
        return;
    // A task that just finished goes with its transcription.
    write(*task, m_store->isHeldInMemory(id) ? m_store->transcription(id) : nullptr);
}

void TranscriptionLibrary::transcriptionChanged(const QUuid &id)
{
    const std::optional<TranscriptionTask> task = m_store->task(id);
    // Without a transcription in memory there is nothing to store, and a task that is not done
    // would be written without its text anyway.
    if (!task || !task->state.is(State::Kind::done) || !m_store->isHeldInMemory(id))
        return;
    // Objects are compared, not their contents: an edit is noticed because it arrives as a new
    // Transcription.
    const std::shared_ptr<const Transcription> transcription = m_store->transcription(id);
    // The task's own change carried it already (a task that just finished).
    if (m_writtenTranscription.value(id).lock() == transcription)
        return;
    write(*task, transcription);
}

// Clearing writes no task data, so the file must already hold the latest state: a change still
// unsaved or in flight would leave the list before it is known to have landed.
bool TranscriptionLibrary::canClear(const QUuid &id) const
{
    return !m_keeping || (m_stored.contains(id) && !m_unsaved.contains(id) && m_inFlight.value(id) == 0);
}

// To be called before the store removes the tasks: the marks set here are how taskRemoved tells
// clearing from deleting. They are set even when the file cannot be written, so that clearing
// never turns into a deletion.
void TranscriptionLibrary::clearFromList(const QList<QUuid> &ids)
{
    if (ids.isEmpty())
        return;
    for (const QUuid &id : ids)
        m_clearing.insert(id);
    if (!m_keeping || !m_writable || !m_opened)
        return;
    auto clearing = std::make_shared<Write>();
    clearing->kind = Write::Kind::clearing;
    clearing->removed = ids;
    post(clearing);
}

void TranscriptionLibrary::taskRemoved(const QUuid &id)
{
    m_written.remove(id);
    m_writtenTranscription.remove(id);
    // Cleared from the list: the file keeps it (and this side knows it is there).
    if (m_clearing.remove(id) > 0)
        return;
    // From here on no retry brings the task back into the file.
    setUnsaved(id, std::nullopt);
    // A task the file never had needs no removal. A write in flight counts as stored, because it
    // will probably land after this.
    if (!m_stored.contains(id) && m_inFlight.value(id) == 0)
        return;
    // Nothing is deleted yet: until the deadline tasksInserted can take the entry out again, and
    // the file still has the task.
    m_removals.insert(id, QDeadlineTimer(removalDelayMs));
    scheduleRemovals();
}

bool TranscriptionLibrary::canTakeBack(const QUuid &id) const
{
    return m_removals.contains(id) || (!m_stored.contains(id) && m_inFlight.value(id) == 0);
}

void TranscriptionLibrary::scheduleRemovals()
{
    // One timer serves all deadlines and is set to the nearest; -1 means there is none. With 2000
    // and 5000 ms left it starts at 2000, and removeNow calls here again for the other.
    qint64 soonest = -1;
    for (const QDeadlineTimer &deadline : std::as_const(m_removals)) {
        const qint64 left = std::max<qint64>(0, deadline.remainingTime());
        soonest = soonest < 0 ? left : std::min(soonest, left);
    }
    if (soonest < 0)
        m_removalTimer.stop();
    else
        m_removalTimer.start(int(soonest));
}

// Posts the removals whose time is up, or all of them, as one job. m_keeping is not asked, so a
// task deleted while keeping is off leaves the file too.
void TranscriptionLibrary::removeNow(bool all)
{
    QList<QUuid> due;
    for (auto removal = m_removals.begin(); removal != m_removals.end();) {
        if (all || removal->hasExpired()) {
            due.append(removal.key());
            removal = m_removals.erase(removal);
        } else {
            ++removal;
        }
    }
    // After the loop, so that the timer counts only what still waits; an expired entry left in the
    // map would start it at 0.
    scheduleRemovals();
    if (due.isEmpty() || !m_writable || !m_opened)
        return;
    auto removal = std::make_shared<Write>();
    removal->kind = Write::Kind::removal;
    removal->removed = due;
    post(removal);
}

// With a generation the task waits for that write to land; without one it no longer waits. A
// failed mark survives a new write and goes only when the wait ends. Replacing generation 5 by 6
// changes neither count, so no signal is sent.
void TranscriptionLibrary::setUnsaved(const QUuid &id, std::optional<quint64> generation)
{
    const qsizetype before = m_unsaved.size();
    const bool failedBefore = m_failed.contains(id);
    if (generation) {
        m_unsaved.insert(id, *generation);
    } else {
        m_unsaved.remove(id);
        m_failed.remove(id);
    }
    if (m_unsaved.size() != before || m_failed.contains(id) != failedBefore)
        Q_EMIT unsavedCountChanged();
}

void TranscriptionLibrary::write(const TranscriptionTask &task, std::shared_ptr<const Transcription> transcription)
{
    // Noted even if nothing is posted below. It is the state last handed to this method, not proof
    // of what the file holds; m_stored and m_unsaved tell that.
    m_written.insert(task.id, persistedForm(task));
    if (!m_keeping || !m_writable)
        return;
    auto write = std::make_shared<Write>();
    write->task = task;
    // A done task whose transcription is no longer in memory is written as a plain task.
    write->kind = transcription && task.state.is(State::Kind::done) ? Write::Kind::finished : Write::Kind::task;
    // Only a finished write stores a transcription (and may let memory go of it).
    if (write->kind == Write::Kind::finished) {
        write->transcription = std::move(transcription);
        write->previous = m_writtenTranscription.value(task.id).lock();
    }
    write->generation = ++m_generation;
    setUnsaved(task.id, write->generation);
    // The map holds weak pointers, so it does not keep a transcription alive that the store has
    // let go.
    m_writtenTranscription.insert(task.id, write->transcription);
    post(write);
}

void TranscriptionLibrary::add(const TranscriptionTask &task, std::shared_ptr<const Transcription> transcription)
{
    write(task, std::move(transcription));
}

// Counts each id up once per post, and answered counts it down once, so a repeated post of the
// same Write stays balanced.
void TranscriptionLibrary::post(const std::shared_ptr<Write> &write)
{
    const QList<QUuid> ids = write->removed.isEmpty() ? QList<QUuid>{write->task.id} : write->removed;
    for (const QUuid &id : ids)
        ++m_inFlight[id];
    m_thread->post([this, write](LibraryDatabase *database, const std::stop_token &) {
        // Starts out as a failure; this text stands if there is no database.
        Answer answer{write, false, Problem::other, tr("the library could not be opened"), 0};
        if (database) {
            switch (write->kind) {
            case Write::Kind::task: answer.ok = database->putTask(write->task); break;
            case Write::Kind::finished:
                answer.ok = database->putFinished(write->task, write->transcription, write->previous);
                break;
            case Write::Kind::removal: answer.ok = database->removeTasks(write->removed); break;
            case Write::Kind::clearing: answer.ok = database->clearFromList(write->removed); break;
            }
            answer.problem = database->problem();
            answer.text = database->problemText();
            answer.size = database->sizeOnDisk();
        }
        postCall(this, [this, answer] { answered(answer); });
    });
}

void TranscriptionLibrary::answered(const Answer &answer)
{
    const Write &write = *answer.write;
    const QList<QUuid> ids = write.removed.isEmpty() ? QList<QUuid>{write.task.id} : write.removed;
    for (const QUuid &id : ids) {
        // An id leaves the map at zero. With two writes in flight the first answer leaves 1, and
        // the task still counts as in flight.
        if (--m_inFlight[id] <= 0)
            m_inFlight.remove(id);
    }
    if (!answer.ok) {
        qCCritical(lcMain, "Library write failed: %s", qUtf8Printable(Log::privateValue(answer.text)));
        m_problem = answer.text;
        if (write.kind == Write::Kind::clearing) {
            // The list shows them again at the next start; nothing is lost.
            qCWarning(lcMain, "Library: %lld cleared task(s) stay listed",
                      static_cast<long long>(write.removed.size()));
        } else if (write.kind == Write::Kind::removal) {
            // Tried again, unless Undo put the task back meanwhile.
            for (const QUuid &id : write.removed) {
                // The deadline is already over, but the removal timer is not started here: the
                // next removeNow, at the latest from the retry timer, takes it. Starting at 0
                // would repeat a failing write without pause.
                if (!m_store || !m_store->contains(id))
                    m_removals.insert(id, QDeadlineTimer(0));
            }
        } else {
            // With a store, retry writes the task's current state. Without one only this Write has
            // the data, so it is kept for flush, unless a newer write has replaced it.
            if (!m_store && m_unsaved.value(write.task.id) == write.generation)
                m_failedWrites.append(answer.write);
            if (m_unsaved.contains(write.task.id) && !m_failed.contains(write.task.id)) {
                m_failed.insert(write.task.id);
                Q_EMIT unsavedCountChanged();
            }
        }
        // After keeping was switched off a failed task write no longer matters, but a failed
        // removal does.
        if (m_keeping || write.kind == Write::Kind::removal) {
            //: notice: the library file could not be written; REASON is SQLite's or the system's
            setNotice(
                tr("Transcriptions could not be stored: %1. Parlune keeps them and tries again.").arg(answer.text),
                true);
            m_retryTimer.start();
        }
        return;
    }
    setSize(answer.size);
    if (write.kind == Write::Kind::clearing) {
        qCInfo(lcMain, "Library: %lld task(s) cleared from the list", static_cast<long long>(write.removed.size()));
    } else if (write.kind == Write::Kind::removal) {
        for (const QUuid &id : write.removed)
            m_stored.remove(id);
    } else {
        const QUuid &id = write.task.id;
        // Also for a task deleted while this write ran: taskRemoved saw it in flight and has
        // queued its removal.
        m_stored.insert(id);
        // If write 7 lands after write 8 was posted, the task stays unsaved until 8 is answered.
        if (m_unsaved.value(id) == write.generation)
            setUnsaved(id, std::nullopt);
        // The store is given the object that landed, as it may hold a newer edit by now.
        if (write.transcription && m_store)
            m_store->releaseTranscription(id, write.transcription);
        // The search index follows edits once they pause.
        if (write.transcription && write.transcription->edited)
            m_reindexTimer.start();
        qCInfo(lcMain, "Stored task#%s", qUtf8Printable(idText(id)));
        Q_EMIT stored(id);
    }
    // Only a notice about a failed write is withdrawn; one about opening the file stays.
    if (m_unsaved.isEmpty() && m_noticeFromWrite) {
        m_problem.clear();
        setNotice(QString(), false);
    }
}

void TranscriptionLibrary::retry()
{
    // Only removals whose Undo is over (and failed ones, whose time is up).
    removeNow();
    if (!m_store || !m_keeping)
        return;
    // Goes over a copy of the keys, since both branches change m_unsaved. The state is taken from
    // the store again, so the retry carries later changes too; a write in flight brings its own
    // answer.
    for (const QUuid &id : m_unsaved.keys()) {
        const std::optional<TranscriptionTask> task = m_store->task(id);
        if (!task)
            setUnsaved(id, std::nullopt);
        else if (m_inFlight.value(id) == 0)
            write(*task, m_store->isHeldInMemory(id) ? m_store->transcription(id) : nullptr);
    }
}

void TranscriptionLibrary::reindex()
{
    // This run covers the edits the timer was waiting for.
    m_reindexTimer.stop();
    if (m_opened)
        m_thread->post([](LibraryDatabase *database, const std::stop_token &) {
            if (database)
                database->reindexStale();
        });
}

void TranscriptionLibrary::flush()
{
    removeNow(true);
    reindex();
    // Rounds 0 and 1 post the failed writes again and round 2 ends the loop, so a write is
    // repeated at most twice here. With a store m_failedWrites stays empty and one round is
    // enough.
    for (int round = 0;; ++round) {
        m_thread->wait();
        // The answers are on their way to this thread: take them in now.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (m_failedWrites.isEmpty() || !m_keeping || round == 2)
            return;
        // Emptied before posting, because answers to the new round append to the same list. The
        // writes keep their generation, so success still clears their unsaved mark.
        const QList<std::shared_ptr<Write>> again = std::exchange(m_failedWrites, {});
        for (const std::shared_ptr<Write> &write : again)
            post(write);
    }
}

// The result arrives later: in the store's cache on success, by transcriptionUnavailable on
// failure.
void TranscriptionLibrary::requestTranscription(const QUuid &taskId)
{
    if (!m_opened) {
        Q_EMIT transcriptionUnavailable(taskId, tr("The library is not kept."));
        return;
    }
    m_thread->post([this, taskId](LibraryDatabase *database, const std::stop_token &) {
        std::optional<Transcription> transcription = database ? database->transcription(taskId) : std::nullopt;
        const QString why = database ? database->problemText() : tr("the library could not be opened");
        auto shared = transcription ? std::make_shared<const Transcription>(std::move(*transcription)) : nullptr;
        // What an edit of it will change.
        if (shared)
            database->noteRead(taskId, shared);
        postCall(this, [this, taskId, shared, why] {
            if (!shared) {
                //: message: a stored transcription could not be read; REASON says why
                Q_EMIT transcriptionUnavailable(taskId, tr("The transcription could not be read: %1.").arg(why));
                return;
            }
            // A live entry comes from a write or an earlier reading and is kept. Filling an empty
            // one before the cache is set lets transcriptionChanged recognise the object as
            // already stored.
            if (!m_writtenTranscription.value(taskId).lock())
                m_writtenTranscription.insert(taskId, shared);
            if (m_store)
                m_store->cacheTranscription(taskId, shared);
        });
    });
}

void TranscriptionLibrary::requestOriginal(const QUuid &taskId)
{
    if (!m_opened) {
        Q_EMIT originalUnavailable(taskId, tr("The library is not kept."));
        return;
    }
    m_thread->post([this, taskId](LibraryDatabase *database, const std::stop_token &) {
        std::optional<Transcription> original = database ? database->originalTranscription(taskId) : std::nullopt;
        const QString why = database ? database->problemText() : tr("the library could not be opened");
        auto shared = original ? std::make_shared<const Transcription>(std::move(*original)) : nullptr;
        // The original goes out by signal only; neither the store nor the notes on written
        // transcriptions take it in.
        postCall(this, [this, taskId, shared, why] {
            if (shared)
                Q_EMIT originalRead(taskId, shared);
            else
                //: message: the engine's result of an edited transcription could not be read; REASON says why
                Q_EMIT originalUnavailable(taskId, tr("The original transcription could not be read: %1.").arg(why));
        });
    });
}

void TranscriptionLibrary::search(const QString &typed)
{
    // The counter is shared with the library thread. When search 5 starts, search 4 sees a
    // different number and stops, and an answer of it already posted is dropped on arrival.
    const quint64 generation = ++*m_currentSearch;
    const SearchText::Query query = SearchText::parse(typed);
    // What the file may not hold yet is searched in memory.
    QList<InMemory> inMemory;
    QList<QUuid> order;
    if (m_store) {
        for (const TranscriptionTask &task : m_store->tasks()) {
            order.append(task.id);
            // Tasks that are stored and also held in memory are searched in both places, since an
            // edit may not have reached the file.
            if (!m_stored.contains(task.id) || m_store->isHeldInMemory(task.id))
                inMemory.append({task.id, task.fileName(), m_store->transcription(task.id)});
        }
    }
    const auto answer = [this, typed, generation, order](const QList<LibraryHit> &hits) {
        postCall(this, [this, typed, generation, order, hits] {
            if (*m_currentSearch != generation)
                return;
            // In list order, each task once.
            QHash<QUuid, LibraryHit> byTask;
            // A task found twice keeps its later entry, which is the file's, since those follow
            // the hits from memory.
            for (const LibraryHit &hit : hits)
                byTask.insert(hit.task, hit);
            // Only ids in `order` come out, so hits for tasks cleared from the list are left out,
            // and without a store the result is empty.
            QList<LibraryHit> sorted;
            for (const QUuid &id : order) {
                if (const auto found = byTask.constFind(id); found != byTask.cend())
                    sorted.append(*found);
            }
            Q_EMIT searchFinished(typed, sorted);
        });
    };
    // An empty query is still answered, so the listener can drop its old results.
    if (query.isEmpty()) {
        answer({});
        return;
    }
    const auto current = m_currentSearch;
    m_thread->post(
        [typed, query, inMemory, generation, current, answer](LibraryDatabase *database, const std::stop_token &stop) {
            const std::function<bool()> moot = [&] { return stop.stop_requested() || *current != generation; };
            const QList<LibraryHit> hits = searchInMemory(inMemory, query, moot);
            if (moot())
                return;
            if (!database || !database->isOpen()) {
                answer(hits);
                return;
            }
            const auto toHits = [](const QList<LibraryDatabase::Hit> &found) {
                QList<LibraryHit> converted;
                for (const LibraryDatabase::Hit &hit : found)
                    converted.append(LibraryHit{hit.task, hit.snippet});
                return converted;
            };
            // The number limits the snippets, not the hits. With 12 hits this one answer is
            // enough; with 45 a second search asks for 45 snippets, and searchFinished is sent
            // again with the full result.
            const QList<LibraryDatabase::Hit> first = database->search(typed, firstSnippets, moot);
            if (moot())
                return;
            answer(hits + toHits(first));
            if (first.size() <= firstSnippets)
                return;
            const QList<LibraryDatabase::Hit> all = database->search(typed, first.size(), moot);
            if (!moot())
                answer(hits + toHits(all));
        });
}

void TranscriptionLibrary::deleteAll()
{
    if (!m_store)
        return;
    // Collected first, because removing changes the list being read. Active tasks stay.
    QList<QUuid> ids;
    for (const TranscriptionTask &task : m_store->tasks()) {
        if (!task.isActive())
            ids.append(task.id);
    }
    for (const QUuid &id : std::as_const(ids))
        m_store->remove(id);
    // Everything goes at once, a removal still waiting for its Undo too.
    removeNow(true);
    // Tells that the list was emptied; the library thread may still be deleting.
    Q_EMIT deletedAll();
    m_thread->post([this](LibraryDatabase *database, const std::stop_token &) {
        if (!database)
            return;
        // Those cleared from the list go too: all means all.
        database->removeCleared();
        // SQLite normally keeps freed pages in the file until a vacuum, so this comes after the
        // deletions and the size is read last.
        database->vacuum();
        postCall(this, [this, size = database->sizeOnDisk()] { setSize(size); });
    });
}

void TranscriptionLibrary::setSize(qint64 size)
{
    if (size == m_sizeOnDisk)
        return;
    m_sizeOnDisk = size;
    Q_EMIT sizeOnDiskChanged();
}

// Hides the text only; unsaved tasks stay marked and are still retried.
void TranscriptionLibrary::dismissNotice()
{
    setNotice(QString(), false);
}

void TranscriptionLibrary::setNotice(const QString &notice, bool fromWrite)
{
    // Set before the comparison: the same text can come from another source, and this decides
    // whether a later success withdraws it.
    m_noticeFromWrite = fromWrite;
    if (notice == m_notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

// Turns the result of opening into a notice. None of them counts as coming from a write, so a
// later successful write does not remove it.
void TranscriptionLibrary::showOpenProblem(Problem problem, const QString &text, const QString &keptAside)
{
    if (problem != Problem::none && problem != Problem::damaged)
        m_problem = text;
    switch (problem) {
    case Problem::none: return;
    case Problem::damaged:
        if (!keptAside.isEmpty()) {
            //: notice: the library file was damaged; PATH is where it was put
            setNotice(tr("The library was damaged and was put aside as “%1”; a new one was started.").arg(keptAside),
                      false);
            return;
        }
        // Damaged without a place where it was put: told like any other failure below.
        break;
    case Problem::newerVersion:
        //: notice: the library file comes from a newer program version
        setNotice(tr("The library was written by a newer version of Parlune: it is shown, but nothing new is kept."),
                  false);
        return;
    case Problem::busy:
        //: notice: another program holds the library file
        setNotice(tr("The library is in use by another program. Transcriptions are kept until Parlune quits."), false);
        return;
    default: break;
    }
    qCCritical(lcMain, "Library unavailable: %s", qUtf8Printable(Log::privateValue(text)));
    //: notice: the library file cannot be used; REASON says why
    setNotice(tr("The library cannot be used: %1. Transcriptions are kept until Parlune quits.").arg(text), false);
}
