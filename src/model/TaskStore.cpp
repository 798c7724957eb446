#include "TaskStore.h"

#include <algorithm>

#include "SpeakerLabels.h"

TaskStore::TaskStore(QObject *parent) : QObject(parent)
{
}

std::optional<TranscriptionTask> TaskStore::task(const QUuid &id) const
{
    const qsizetype row = indexOf(id);
    return row < 0 ? std::nullopt : std::optional<TranscriptionTask>(m_tasks.at(row));
}

qsizetype TaskStore::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i].id == id)
            return i;
    }
    return -1;
}

void TaskStore::stamp(TranscriptionTask &task) const
{
    if (!task.addedAt.isValid())
        task.addedAt = QDateTime::currentDateTimeUtc();
}

void TaskStore::append(const TranscriptionTask &task)
{
    append(QList<TranscriptionTask>{task});
}

void TaskStore::append(const TranscriptionTask &task, const std::shared_ptr<const Transcription> &transcription)
{
    insert(m_tasks.size(), task, transcription);
}

void TaskStore::append(const QList<TranscriptionTask> &tasks)
{
    insert(m_tasks.size(), tasks);
}

void TaskStore::insert(qsizetype row, const QList<TranscriptionTask> &tasks)
{
    if (tasks.isEmpty())
        return;
    const int first = int(std::clamp<qsizetype>(row, 0, m_tasks.size()));
    const int last = first + int(tasks.size()) - 1;
    Q_EMIT tasksAboutToBeInserted(first, last);
    QList<TranscriptionTask> stamped = tasks;
    for (TranscriptionTask &task : stamped)
        stamp(task);
    m_tasks.insert(first, stamped.size(), TranscriptionTask());
    std::move(stamped.begin(), stamped.end(), m_tasks.begin() + first);
    Q_EMIT tasksInserted(first, last);
    Q_EMIT countChanged();
    recount();
}

void TaskStore::insert(qsizetype row, const TranscriptionTask &task,
                       const std::shared_ptr<const Transcription> &transcription)
{
    row = std::clamp<qsizetype>(row, 0, m_tasks.size());
    if (transcription) {
        m_cached.remove(task.id);
        m_held.insert(task.id, transcription);
    }
    Q_EMIT tasksAboutToBeInserted(int(row), int(row));
    TranscriptionTask entry = task;
    stamp(entry);
    m_tasks.insert(row, entry);
    Q_EMIT tasksInserted(int(row), int(row));
    Q_EMIT countChanged();
    recount();
    if (m_held.contains(task.id))
        Q_EMIT transcriptionChanged(task.id);
}

void TaskStore::replaceAt(qsizetype row, const TranscriptionTask &task)
{
    m_tasks[row] = task;
    Q_EMIT taskChanged(int(row), task.id);
    recount();
}

bool TaskStore::replace(const TranscriptionTask &task)
{
    const qsizetype row = indexOf(task.id);
    if (row < 0)
        return false;
    replaceAt(row, task);
    return true;
}

bool TaskStore::setState(const QUuid &id, const State &state)
{
    const qsizetype row = indexOf(id);
    if (row < 0)
        return false;
    TranscriptionTask entry = m_tasks[row];
    entry.state = state;
    replaceAt(row, entry);
    return true;
}

bool TaskStore::finish(const TranscriptionTask &task, const std::shared_ptr<const Transcription> &transcription)
{
    const qsizetype row = indexOf(task.id);
    if (row < 0)
        return false;
    // The transcription first: whoever sees the task done finds it.
    m_cached.remove(task.id);
    m_held.insert(task.id, transcription);
    replaceAt(row, task);
    Q_EMIT transcriptionChanged(task.id);
    return true;
}

bool TaskStore::remove(const QUuid &id)
{
    const qsizetype row = indexOf(id);
    if (row < 0)
        return false;
    Q_EMIT taskAboutToBeRemoved(int(row), id);
    m_tasks.remove(row);
    m_held.remove(id);
    m_cached.remove(id);
    Q_EMIT taskRemoved(int(row), id);
    Q_EMIT countChanged();
    recount();
    return true;
}

std::shared_ptr<const Transcription> TaskStore::transcription(const QUuid &id) const
{
    if (const auto held = m_held.constFind(id); held != m_held.cend())
        return *held;
    return m_cached.value(id).lock();
}

void TaskStore::setTranscription(const QUuid &id, const std::shared_ptr<const Transcription> &transcription)
{
    if (!contains(id))
        return;
    m_cached.remove(id);
    m_held.insert(id, transcription);
    Q_EMIT transcriptionChanged(id);
}

bool TaskStore::renameSpeaker(const QUuid &id, const QString &from, const QString &to)
{
    const std::shared_ptr<const Transcription> current = transcription(id);
    if (!current)
        return false;
    auto renamed = std::make_shared<const Transcription>(SpeakerLabels::renamed(*current, from, to));
    if (*renamed == *current)
        return false;
    setTranscription(id, renamed);
    return true;
}

void TaskStore::cacheTranscription(const QUuid &id, const std::shared_ptr<const Transcription> &transcription)
{
    // One held for want of a copy on disk is newer than anything read back.
    if (!contains(id) || m_held.contains(id))
        return;
    m_cached.insert(id, transcription);
    Q_EMIT transcriptionChanged(id);
}

void TaskStore::releaseTranscription(const QUuid &id, const std::shared_ptr<const Transcription> &stored)
{
    const auto held = m_held.find(id);
    if (held == m_held.end() || *held != stored)
        return;
    m_cached.insert(id, *held);
    m_held.erase(held);
}

void TaskStore::recount()
{
    int done = 0;
    int active = 0;
    for (const TranscriptionTask &task : std::as_const(m_tasks)) {
        done += task.state.is(State::Kind::done) ? 1 : 0;
        active += task.isActive() ? 1 : 0;
    }
    if (done != m_doneCount) {
        m_doneCount = done;
        Q_EMIT doneCountChanged();
    }
    if (active != m_activeCount) {
        m_activeCount = active;
        Q_EMIT activeCountChanged();
    }
}
