#include "TaskListModel.h"

#include <QCoreApplication>
#include <QLocale>

#include <chrono>
#include <cmath>

#include "TaskRowLogic.h"
#include "export/TimeText.h"
#include "model/DigitScript.h"
#include "model/TaskStore.h"

using State = TranscriptionTask::State;

namespace {

const char *stateName(State::Kind kind)
{
    switch (kind) {
    case State::Kind::notStarted: return "notStarted";
    case State::Kind::queued: return "queued";
    case State::Kind::loading: return "loading";
    case State::Kind::error: return "error";
    case State::Kind::progress: return "progress";
    case State::Kind::done: return "done";
    case State::Kind::canceled: return "canceled";
    }
    return "";
}

const char *fileKindName(TranscriptionTask::FileType::Kind kind)
{
    switch (kind) {
    case TranscriptionTask::FileType::Kind::movie: return "movie";
    case TranscriptionTask::FileType::Kind::audio: return "audio";
    case TranscriptionTask::FileType::Kind::unsupported: return "unsupported";
    }
    return "";
}

} // namespace

TaskListModel::TaskListModel(TaskStore *store, QObject *parent) : QAbstractListModel(parent), m_store(store)
{
    m_timer.setInterval(std::chrono::seconds(1));
    connect(&m_timer, &QTimer::timeout, this, &TaskListModel::tick);
    connectStore();
    for (const TranscriptionTask &task : m_store->tasks())
        updateEstimate(task);
    updateTimer();
}

void TaskListModel::connectStore()
{
    connect(m_store, &TaskStore::tasksAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(m_store, &TaskStore::tasksInserted, this, [this](int first, int last) {
        endInsertRows();
        for (int row = first; row <= last; ++row)
            updateEstimate(m_store->tasks().at(row));
        updateTimer();
        // The row before a new last one gains its separator.
        if (first > 0 && last == rowCount() - 1)
            changeIsLast(first - 1);
    });
    connect(m_store, &TaskStore::taskAboutToBeRemoved, this, [this](int row, const QUuid &id) {
        m_estimates.remove(id);
        beginRemoveRows(QModelIndex(), row, row);
    });
    connect(m_store, &TaskStore::taskRemoved, this, [this](int row, const QUuid &id) {
        endRemoveRows();
        if (m_selected.remove(id))
            Q_EMIT selectionChanged();
        // The row now last loses its separator.
        if (row > 0 && row == rowCount())
            changeIsLast(row - 1);
        updateTimer();
    });
    connect(m_store, &TaskStore::taskChanged, this, [this](int row) {
        if (m_selected.contains(m_store->tasks().at(row).id))
            Q_EMIT selectionChanged();
        updateEstimate(m_store->tasks().at(row));
        updateTimer();
        const QModelIndex changed = index(row, 0);
        Q_EMIT dataChanged(changed, changed);
    });
}

void TaskListModel::changeIsLast(int row)
{
    const QModelIndex changed = index(row, 0);
    Q_EMIT dataChanged(changed, changed, {IsLastRole});
}

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_store->tasks().size());
}

QHash<int, QByteArray> TaskListModel::roleNames() const
{
    return {
        {IdRole, "taskId"},
        {FileNameRole, "fileName"},
        {FileUrlRole, "fileUrl"},
        {FileKindRole, "fileKind"},
        {FileExtensionRole, "fileExtension"},
        {FileSizeRole, "fileSize"},
        {DurationRole, "duration"},
        {StateRole, "state"},
        {ErrorMessageRole, "errorMessage"},
        {ProgressRole, "progress"},
        {IsStartableRole, "isStartable"},
        {IsActiveRole, "isActive"},
        {IsCanceledRole, "isCanceled"},
        {SourceAudioCodeRole, "sourceAudioCode"},
        {SourceAudioNameRole, "sourceAudioName"},
        {IsLastRole, "isLast"},
        {ActionControlRole, "actionControl"},
        {SizeTextRole, "sizeText"},
        {DurationTextRole, "durationText"},
        {BaseNameRole, "baseName"},
        {CanOpenRole, "canOpen"},
        {BarVisibleRole, "barVisible"},
        {BarValueRole, "barValue"},
        {BarIndeterminateRole, "barIndeterminate"},
        {StatusTextRole, "statusText"},
        {NoteRole, "note"},
        {CanRetryRole, "canRetry"},
        {SelectedRole, "selected"},
    };
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TranscriptionTask &task = m_store->tasks().at(index.row());
    return role < IsLastRole ? taskData(task, role) : rowData(task, index.row(), role);
}

// The task's own fields.
QVariant TaskListModel::taskData(const TranscriptionTask &task, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case FileNameRole: return TaskRowLogic::shownName(task.fileName());
    case IdRole: return task.id.toString(QUuid::WithoutBraces);
    case FileUrlRole: return task.fileURL;
    case FileKindRole: return QString::fromLatin1(fileKindName(task.fileType.kind));
    case FileExtensionRole: return task.fileType.extension;
    case FileSizeRole: return qint64(task.fileSize);
    case DurationRole: return task.duration;
    case StateRole: return QString::fromLatin1(stateName(task.state.kind()));
    case ErrorMessageRole: return task.state.is(State::Kind::error) ? task.state.message() : QString();
    case ProgressRole: return task.state.is(State::Kind::progress) ? task.state.fraction() : 0.0;
    case IsStartableRole: return task.isStartable();
    case IsActiveRole: return task.isActive();
    case IsCanceledRole: return task.isCanceled();
    case SourceAudioCodeRole: return task.sourceAudio ? task.sourceAudio->code : QString();
    case SourceAudioNameRole: return task.sourceAudio ? task.sourceAudio->displayName() : QString();
    default: return {};
    }
}

// What the row draws of it.
QVariant TaskListModel::rowData(const TranscriptionTask &task, int row, int role) const
{
    switch (role) {
    case IsLastRole: return row == rowCount() - 1;
    case ActionControlRole: return TaskRowLogic::actionControlName(TaskRowLogic::actionControl(task));
    case SizeTextRole: return sizeText(task.fileSize);
    case DurationTextRole: return durationText(task.duration);
    case BaseNameRole: return TaskRowLogic::baseName(task);
    case CanOpenRole: return task.state.is(State::Kind::done);
    case BarVisibleRole: return TaskRowLogic::progressBar(task).visible;
    case BarValueRole: return TaskRowLogic::progressBar(task).value;
    case BarIndeterminateRole: return TaskRowLogic::progressBar(task).indeterminate;
    case StatusTextRole: return statusText(task);
    case NoteRole: return note(task);
    case CanRetryRole: return task.isRetryable();
    case SelectedRole: return m_selected.contains(task.id);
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
    // In the digits of the row's times and percents.
    return DigitScript::latin(text, locale);
}

QString TaskListModel::note(const TranscriptionTask &task)
{
    // Waiting or running when the program last ended.
    if (task.interrupted && task.isStartable())
        //: row: the task was waiting or running when Parlune last quit; it can be transcribed again
        return QCoreApplication::translate("TaskListModel", "Interrupted");
    if (task.fileType.isSupported())
        return {};
    // A type that is supported by name was refused when it was measured.
    if (TranscriptionTask::FileType::forFileName(task.fileName()).isSupported())
        //: row: a file of a supported type whose contents could not be read
        return QCoreApplication::translate("TaskListModel", "Damaged or unreadable");
    //: row: a file whose type cannot be transcribed
    return QCoreApplication::translate("TaskListModel", "Not a supported audio or video type");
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
    // updates of the task leave it alone. The countdown then runs towards
    // its end time on its own, whenever the row is drawn anew.
    if (entry.lastValue == value)
        return;
    entry.lastValue = value;
    entry.timeLeft.progressChanged(value, m_now());
    if (!value)
        m_estimates.erase(found);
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
    case State::Kind::progress: break;
    default: return {};
    }
    const int n = ProgressEstimate::percent(task.state.fraction());
    const auto found = m_estimates.constFind(task.id);
    const std::optional<qint64> left =
        found != m_estimates.cend() ? found->timeLeft.secondsLeft(m_now()) : std::nullopt;
    if (left) {
        return QCoreApplication::translate("TaskListModel", "%1% · ").arg(n)
               + ProgressEstimate::countdownText(*left)
               //: suffix after the countdown of estimated time remaining
               + QCoreApplication::translate("TaskListModel", " left");
    }
    //: row status: percent transcribed
    return QCoreApplication::translate("TaskListModel", "%1%").arg(n);
}

bool TaskListModel::hasCountdown() const
{
    for (const Estimate &entry : m_estimates) {
        if (entry.timeLeft.endTime())
            return true;
    }
    return false;
}

void TaskListModel::tick()
{
    const QList<TranscriptionTask> &tasks = m_store->tasks();
    for (int row = 0; row < tasks.size(); ++row) {
        const auto found = m_estimates.constFind(tasks.at(row).id);
        if (found != m_estimates.cend() && found->timeLeft.endTime()) {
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

QStringList TaskListModel::selectedFinishedIds() const
{
    QStringList ids;
    for (const TranscriptionTask &task : m_store->tasks()) {
        if (m_selected.contains(task.id) && task.state.is(State::Kind::done))
            ids.append(task.id.toString(QUuid::WithoutBraces));
    }
    return ids;
}

bool TaskListModel::isSelected(const QString &taskId) const
{
    return m_selected.contains(QUuid::fromString(taskId));
}

void TaskListModel::setSelected(const QString &taskId, bool selected)
{
    const QUuid id = QUuid::fromString(taskId);
    const qsizetype row = m_store->indexOf(id);
    if (row < 0 || m_selected.contains(id) == selected)
        return;
    if (selected)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    Q_EMIT dataChanged(index(int(row)), index(int(row)), {SelectedRole});
    Q_EMIT selectionChanged();
}

void TaskListModel::clearSelection()
{
    const QSet<QUuid> selected = std::exchange(m_selected, {});
    for (const QUuid &id : selected) {
        const qsizetype row = m_store->indexOf(id);
        if (row >= 0)
            Q_EMIT dataChanged(index(int(row)), index(int(row)), {SelectedRole});
    }
    if (!selected.isEmpty())
        Q_EMIT selectionChanged();
}
