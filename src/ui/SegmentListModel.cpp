#include "SegmentListModel.h"

#include "export/TimeText.h"

SegmentListModel::SegmentListModel(QObject *parent) : QAbstractListModel(parent)
{
}

int SegmentListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_segments.size());
}

QVariant SegmentListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Segment &segment = m_segments.at(index.row());
    switch (role) {
    case SegmentIdRole: return qint64(segment.id);
    case StartTimeRole: return qint64(segment.startTime);
    case EndTimeRole: return qint64(segment.endTime);
    case TimeRangeRole: return timeRangeText(segment);
    case Qt::DisplayRole:
    case TextRole: return trimmedText(segment.text);
    case SpeakerRole: return segment.speaker.value_or(QString());
    default: return {};
    }
}

QHash<int, QByteArray> SegmentListModel::roleNames() const
{
    return {
        {SegmentIdRole, "segmentId"}, {StartTimeRole, "startTime"}, {EndTimeRole, "endTime"},
        {TimeRangeRole, "timeRange"}, {TextRole, "text"},           {SpeakerRole, "speaker"},
    };
}

void SegmentListModel::setSegments(const QList<Segment> &segments)
{
    const bool countChanges = segments.size() != m_segments.size();
    beginResetModel();
    m_segments = segments;
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void SegmentListModel::applyChange(const TranscriptionEdits::SegmentChange &change)
{
    const int first = int(change.first);
    const int removed = int(change.removed.size());
    const int inserted = int(change.inserted.size());
    const int changed = std::min(removed, inserted);
    for (int i = 0; i < changed; ++i)
        m_segments[first + i] = change.inserted[i];
    if (changed > 0)
        Q_EMIT dataChanged(index(first), index(first + changed - 1));
    if (removed > changed) {
        beginRemoveRows(QModelIndex(), first + changed, first + removed - 1);
        m_segments.remove(first + changed, removed - changed);
        endRemoveRows();
    } else if (inserted > changed) {
        beginInsertRows(QModelIndex(), first + changed, first + inserted - 1);
        m_segments.insert(first + changed, inserted - changed, Segment());
        for (int i = changed; i < inserted; ++i)
            m_segments[first + i] = change.inserted[i];
        endInsertRows();
    }
    for (qsizetype i = first + inserted; i < m_segments.size() && removed != inserted; ++i)
        m_segments[i].index = i;
    if (removed != inserted)
        Q_EMIT countChanged();
}

int SegmentListModel::rowOf(qint64 segmentId) const
{
    for (qsizetype row = 0; row < m_segments.size(); ++row) {
        if (m_segments[row].id == segmentId)
            return int(row);
    }
    return -1;
}

double SegmentListModel::idAt(int row) const
{
    return row >= 0 && row < m_segments.size() ? double(m_segments[row].id) : -1;
}

QString SegmentListModel::timeRangeText(const Segment &segment)
{
    return timestampText(segment.startTime) + millisecondSuffix(segment.startTime) + tr(" → ")
           + timestampText(segment.endTime) + millisecondSuffix(segment.endTime);
}
