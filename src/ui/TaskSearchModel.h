#pragma once

#include <QHash>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QPointer>

class TaskListModel;
class TranscriptionLibrary;
struct LibraryHit;

// The main list as it shows: every task, or while something is searched for
// only those whose name or transcription holds every word typed, each with
// a snippet of where its text matches. The library searches on its own
// thread; until its answer comes the list shows the last one.
class TaskSearchModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("MainScreenModel.search is the main screen's list.")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY queryChanged)
    // Whether the list shows the answer to the query as it stands.
    Q_PROPERTY(bool isCurrent READ isCurrent NOTIFY resultsChanged)
    Q_PROPERTY(int count READ count NOTIFY resultsChanged)

public:
    enum Role {
        SnippetRole = Qt::UserRole + 100, // escaped rich text, the match in bold; empty when none
    };
    Q_ENUM(Role)

    TaskSearchModel(TaskListModel *tasks, TranscriptionLibrary *library, QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool isSearching() const { return !m_query.trimmed().isEmpty(); }
    bool isCurrent() const { return !isSearching() || m_answered == m_query; }
    int count() const { return rowCount(); }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The source row of a row shown, for the row's actions.
    Q_INVOKABLE int sourceRow(int row) const;

Q_SIGNALS:
    void queryChanged();
    void resultsChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void answer(const QString &query, const QList<LibraryHit> &hits);
    void searchAgain();
    void rowsShownChanged();

    TaskListModel *m_tasks;
    QPointer<TranscriptionLibrary> m_library;
    QString m_query;
    QString m_answered;
    QHash<QUuid, QString> m_hits;
    // A list that changes while a search shows is searched again, once it settles.
    QTimer m_again;
};
