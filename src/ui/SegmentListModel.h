#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include "model/Transcription.h"
#include "model/TranscriptionEdits.h"

// The segments of one transcription as the bubble list shows them.
class SegmentListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        SegmentIdRole = Qt::UserRole + 1, // the segment's id, its identity
        StartTimeRole, // ticks
        EndTimeRole, // ticks
        TimeRangeRole, // "00:00:02.500 → 00:00:05.000"
        TextRole, // trimmed at both ends
        SpeakerRole, // who speaks; empty when unknown
    };
    Q_ENUM(Role)

    explicit SegmentListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSegments(const QList<Segment> &segments);
    // The rows of an edit change, and only they.
    void applyChange(const TranscriptionEdits::SegmentChange &change);
    const QList<Segment> &segments() const { return m_segments; }
    int count() const { return int(m_segments.size()); }
    // The list place of the segment with this id, or -1.
    Q_INVOKABLE int rowOf(qint64 segmentId) const;
    // The id of the segment in this row (a QML number), or -1.
    Q_INVOKABLE double idAt(int row) const;

    // The bubble's first line.
    static QString timeRangeText(const Segment &segment);

Q_SIGNALS:
    void countChanged();

private:
    QList<Segment> m_segments;
};
