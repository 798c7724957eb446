#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include "model/ProgressEstimate.h"
#include "model/TimeLeftEstimate.h"

class TaskStore;
struct TranscriptionTask;

// The store's task list as the main screen's rows show it: every role a row
// reads, from the task's own fields to what the row draws (texts, the action
// control, the bar, the separator). Keeps each running task's time-left
// estimate, which outlives the row's delegate when the list scrolls.
class TaskListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("MainScreenModel.tasks is the main screen's list.")
    // The rows picked for an action on several (Ctrl+click, Shift+click, Ctrl+Space).
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    // Of those, the finished ones, in list order: what the export takes.
    Q_PROPERTY(QStringList selectedFinishedIds READ selectedFinishedIds NOTIFY selectionChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        FileNameRole,
        FileUrlRole,
        FileKindRole, // "movie", "audio" or "unsupported"
        FileExtensionRole,
        FileSizeRole,
        DurationRole,
        StateRole, // "notStarted", "queued", "loading", "error", "progress", "done", "canceled"
        ErrorMessageRole,
        ProgressRole,
        IsStartableRole,
        IsActiveRole,
        IsCanceledRole,
        SourceAudioCodeRole,
        SourceAudioNameRole,
        IsLastRole,
        ActionControlRole, // "none", "transcribe", "cancel", "error"
        SizeTextRole,
        DurationTextRole,
        BaseNameRole, // file name without extension
        CanOpenRole, // done: the row opens the transcription
        BarVisibleRole,
        BarValueRole,
        BarIndeterminateRole,
        StatusTextRole, // "Waiting…", "Preparing…", "42%", "42% · 3:05 left" or empty
        NoteRole, // "Interrupted", or why an unsupported file cannot be transcribed; else empty
        CanRetryRole, // failed, and its file is one the engine reads: its menu offers Retry
        SelectedRole, // picked for an action on several rows
    };
    Q_ENUM(Role)

    using Clock = ProgressEstimate::Clock;
    using Now = std::function<Clock::time_point()>;

    explicit TaskListModel(TaskStore *store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The clock the estimates and countdowns read (tests step it by hand).
    void setClock(Now now) { m_now = std::move(now); }
    // Redraws the countdowns; the model's timer calls it every second while
    // one is shown.
    void tick();
    bool hasCountdown() const;

    // The status text of a task whose estimate is kept here.
    QString statusText(const TranscriptionTask &task) const;
    static QString sizeText(qint64 bytes);
    // That the task was interrupted when the program last ended, why its
    // file cannot be transcribed, or nothing.
    static QString note(const TranscriptionTask &task);

    int selectedCount() const { return int(m_selected.size()); }
    QStringList selectedFinishedIds() const;
    Q_INVOKABLE bool isSelected(const QString &taskId) const;
    Q_INVOKABLE void setSelected(const QString &taskId, bool selected);
    Q_INVOKABLE void clearSelection();

Q_SIGNALS:
    void selectionChanged();

private:
    struct Estimate {
        TimeLeftEstimate timeLeft;
        std::optional<double> lastValue;
    };

    QVariant taskData(const TranscriptionTask &task, int role) const;
    QVariant rowData(const TranscriptionTask &task, int row, int role) const;
    void connectStore();
    void changeIsLast(int row);
    void updateEstimate(const TranscriptionTask &task);
    void updateTimer();

    TaskStore *m_store;
    QHash<QUuid, Estimate> m_estimates;
    QSet<QUuid> m_selected;
    Now m_now = [] { return Clock::now(); };
    QTimer m_timer;
};
