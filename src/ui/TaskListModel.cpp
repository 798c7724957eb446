#include "TaskListModel.h"

#include <QCoreApplication>
#include <QLocale>

#include <chrono>
#include <cmath>

#include "TaskRowLogic.h"
#include "engine/TranslationViewModel.h"
#include "export/TimeText.h"

using State = TranscriptionTask::State;

TaskListModel::TaskListModel(TranslationViewModel *queue, QObject *parent)
    : QIdentityProxyModel(parent), m_queue(queue)
{
    setSourceModel(queue);
    m_timer.setInterval(std::chrono::seconds(1));
    connect(&m_timer, &QTimer::timeout, this, &TaskListModel::tick);

    // Connected after the proxy's own forwarding, so these run once the
    // proxy has announced the change itself.
    connect(queue, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        observe(first, last);
        // The row before the new ones is no longer the last: it gains its separator.
        if (first > 0 && last == rowCount() - 1) {
            const QModelIndex former = index(first - 1, 0);
            Q_EMIT dataChanged(former, former, {IsLastRole});
        }
    });
    connect(queue, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) { rowsRemovedAtSource(parent, first, last); });
    connect(queue, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int) {
        // The rows went from the end: the row now last loses its separator.
        if (first > 0 && first == rowCount()) {
            const QModelIndex last = index(first - 1, 0);
            Q_EMIT dataChanged(last, last, {IsLastRole});
        }
        updateTimer();
    });
    connect(queue, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                observe(topLeft.row(), bottomRight.row());
            });
    connect(queue, &QAbstractItemModel::modelReset, this, [this] {
        m_estimates.clear();
        observe(0, rowCount() - 1);
    });
    observe(0, rowCount() - 1);
}

QHash<int, QByteArray> TaskListModel::roleNames() const
{
    QHash<int, QByteArray> names = QIdentityProxyModel::roleNames();
    names.insert(IsLastRole, "isLast");
    names.insert(ActionControlRole, "actionControl");
    names.insert(SizeTextRole, "sizeText");
    names.insert(DurationTextRole, "durationText");
    names.insert(BaseNameRole, "baseName");
    names.insert(CanOpenRole, "canOpen");
    names.insert(BarVisibleRole, "barVisible");
    names.insert(BarValueRole, "barValue");
    names.insert(BarIndeterminateRole, "barIndeterminate");
    names.insert(StatusTextRole, "statusText");
    return names;
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    if (role < IsLastRole)
        return QIdentityProxyModel::data(index, role);
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TranscriptionTask &task = m_queue->tasks().at(index.row());
    switch (role) {
    case IsLastRole: return index.row() == rowCount() - 1;
    case ActionControlRole: return TaskRowLogic::actionControlName(TaskRowLogic::actionControl(task));
    case SizeTextRole: return sizeText(task.fileSize);
    case DurationTextRole: return durationText(task.duration);
    case BaseNameRole: return TaskRowLogic::baseName(task);
    case CanOpenRole: return task.state.is(State::Kind::done);
    case BarVisibleRole: return TaskRowLogic::progressBar(task).visible;
    case BarValueRole: return TaskRowLogic::progressBar(task).value;
    case BarIndeterminateRole: return TaskRowLogic::progressBar(task).indeterminate;
    case StatusTextRole: return statusText(task);
    default: return {};
    }
}

QString TaskListModel::sizeText(qint64 bytes)
{
    // One decimal where it tells something: "18.4 MB", but "152 MB".
    const QLocale locale;
    QString text = locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    const QString zero = locale.decimalPoint() + locale.zeroDigit() + u' ';
    const qsizetype at = text.indexOf(zero);
    if (at >= 0)
        text.remove(at, zero.size() - 1);
    return text;
}

void TaskListModel::observe(int first, int last)
{
    const QList<TranscriptionTask> &tasks = m_queue->tasks();
    for (int row = std::max(first, 0); row <= last && row < tasks.size(); ++row)
        updateEstimate(tasks.at(row));
    updateTimer();
}

void TaskListModel::updateEstimate(const TranscriptionTask &task)
{
    const std::optional<double> value = TaskRowLogic::progressValue(task);
    auto found = m_estimates.find(task.id);
    if (found == m_estimates.end()) {
        if (!value)
            return;
        found = m_estimates.insert(task.id, Estimate{});
    }
    Estimate &entry = *found;
    // The estimate moves only when the progress value itself changes; other
    // updates of the task leave it alone.
    if (entry.lastValue == value && entry.estimate.anchor())
        return;
    const Clock::time_point now = m_now();
    entry.lastValue = value;
    entry.estimate.progressChanged(value, now);
    if (!value) {
        m_estimates.erase(found);
        return;
    }
    // The end time is fixed whenever the row is drawn anew; the countdown
    // then runs towards it on its own.
    const std::optional<qint64> left = entry.estimate.secondsLeft(*value, now);
    entry.endTime = left ? std::optional(now + std::chrono::seconds(*left)) : std::nullopt;
}

void TaskListModel::rowsRemovedAtSource(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    const QList<TranscriptionTask> &tasks = m_queue->tasks();
    for (int row = first; row <= last && row < tasks.size(); ++row)
        m_estimates.remove(tasks.at(row).id);
}

QString TaskListModel::statusText(const TranscriptionTask &task) const
{
    switch (task.state.kind()) {
    case State::Kind::queued:
        //: row status: queued behind another transcription
        return QCoreApplication::translate("TaskListModel", "Waiting…");
    case State::Kind::loading:
        //: row status: audio is being converted
        return QCoreApplication::translate("TaskListModel", "Preparing…");
    case State::Kind::progress:
        break;
    default:
        return {};
    }
    const int n = ProgressEstimate::percent(task.state.fraction());
    const auto found = m_estimates.constFind(task.id);
    if (found != m_estimates.cend() && found->endTime) {
        const auto left = std::chrono::duration<double>(*found->endTime - m_now()).count();
        const qint64 seconds = left > 0 ? qint64(std::ceil(left)) : 0;
        return QCoreApplication::translate("TaskListModel", "%1% · ").arg(n) + ProgressEstimate::countdownText(seconds)
               //: suffix after the countdown of estimated time remaining
               + QCoreApplication::translate("TaskListModel", " left");
    }
    //: row status: percent transcribed
    return QCoreApplication::translate("TaskListModel", "%1%").arg(n);
}

bool TaskListModel::hasCountdown() const
{
    for (const Estimate &entry : m_estimates) {
        if (entry.endTime)
            return true;
    }
    return false;
}

void TaskListModel::tick()
{
    const QList<TranscriptionTask> &tasks = m_queue->tasks();
    for (int row = 0; row < tasks.size(); ++row) {
        const auto found = m_estimates.constFind(tasks.at(row).id);
        if (found != m_estimates.cend() && found->endTime) {
            const QModelIndex changed = index(row, 0);
            Q_EMIT dataChanged(changed, changed, {StatusTextRole});
        }
    }
}

void TaskListModel::updateTimer()
{
    if (hasCountdown()) {
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_timer.stop();
    }
}
