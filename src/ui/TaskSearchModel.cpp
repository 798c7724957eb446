/*
 * Filters the task list down to the tasks the library reports as hits for the query. Setting a
 * query starts a search, and the answer arrives later through a signal that replaces the hits,
 * refilters the rows and announces the new snippets. The query asked and the query last answered
 * are kept apart, so the rows of the previous answer stay in place while a new one is awaited.
 * Changes in the source list restart a single-shot timer that repeats the search.
 */
#include "TaskSearchModel.h"

#include <algorithm>

#include "TaskListModel.h"
#include "library/TranscriptionLibrary.h"

TaskSearchModel::TaskSearchModel(TaskListModel *tasks, TranscriptionLibrary *library, QObject *parent)
    : QSortFilterProxyModel(parent),
      m_tasks(tasks),
      m_library(library)
{
    setSourceModel(tasks);
    m_again.setSingleShot(true);
    m_again.setInterval(300);
    // The query may have been cleared or the library destroyed while the timer ran, so both are
    // checked again here.
    connect(&m_again, &QTimer::timeout, this, [this] {
        if (isSearching() && m_library)
            m_library->search(m_query);
    });
    if (m_library)
        connect(m_library, &TranscriptionLibrary::searchFinished, this, &TaskSearchModel::answer);
    // New rows, or a task that just finished, may hold what is searched for.
    connect(tasks, &QAbstractItemModel::rowsInserted, this, &TaskSearchModel::searchAgain);
    connect(tasks, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row) {
            // A row that is already a hit starts no new search when its data changes; one that can
            // be opened but is no hit might have become one.
            if (m_tasks->data(m_tasks->index(row), TaskListModel::CanOpenRole).toBool()
                && !m_hits.contains(
                    QUuid::fromString(m_tasks->data(m_tasks->index(row), TaskListModel::IdRole).toString())))
                searchAgain();
        }
    });
}

void TaskSearchModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    const bool wasSearching = isSearching();
    m_query = query;
    Q_EMIT queryChanged();
    // A blank query needs no answer: the hits go at once, and the rows are refiltered only if a
    // search was narrowing them before.
    if (!isSearching()) {
        m_hits.clear();
        m_answered.clear();
        if (wasSearching) {
            invalidateFilter();
            rowsShownChanged();
        }
        Q_EMIT resultsChanged();
        return;
    }
    if (m_library)
        m_library->search(query);
    // The rows are still those of the last answer, but isCurrent has changed with the query.
    Q_EMIT resultsChanged();
}

void TaskSearchModel::searchAgain()
{
    // Starting a running timer resets it, so a burst of changes ends in one search 300 ms after
    // the last of them.
    if (isSearching())
        m_again.start();
}

void TaskSearchModel::answer(const QString &query, const QList<LibraryHit> &hits)
{
    // An answer to an earlier query can arrive after the user has typed on, and is dropped.
    if (query != m_query)
        return;
    QHash<QUuid, QString> found;
    for (const LibraryHit &hit : hits)
        found.insert(hit.task, hit.snippet);
    m_hits = found;
    // The hits and the answered query must both be in place before invalidateFilter, because
    // filterAcceptsRow reads them.
    m_answered = query;
    invalidateFilter();
    rowsShownChanged();
    Q_EMIT resultsChanged();
}

// The rows a new answer (or none) keeps show their new snippets, and every
// row but the last shown its separator.
void TaskSearchModel::rowsShownChanged()
{
    const int rows = rowCount();
    if (rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, 0), {SnippetRole, TaskListModel::IsLastRole});
}

bool TaskSearchModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Until a first answer has come there is nothing to filter by, so the full list stays.
    if (!isSearching() || m_answered.isEmpty())
        return true;
    const QModelIndex row = m_tasks->index(sourceRow, 0, sourceParent);
    return m_hits.contains(QUuid::fromString(row.data(TaskListModel::IdRole).toString()));
}

QVariant TaskSearchModel::data(const QModelIndex &index, int role) const
{
    // The last row is judged among the rows shown, since the source's own answer counts rows that
    // are filtered out.
    if (role == TaskListModel::IsLastRole && checkIndex(index, CheckIndexOption::IndexIsValid))
        return index.row() == rowCount() - 1;
    if (role != SnippetRole)
        return QSortFilterProxyModel::data(index, role);
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (!isSearching())
        return QString();
    return m_hits.value(QUuid::fromString(index.data(TaskListModel::IdRole).toString()));
}

QHash<int, QByteArray> TaskSearchModel::roleNames() const
{
    QHash<int, QByteArray> names = QSortFilterProxyModel::roleNames();
    names.insert(SnippetRole, "snippet");
    return names;
}

int TaskSearchModel::sourceRow(int row) const
{
    return mapToSource(index(row, 0)).row();
}
