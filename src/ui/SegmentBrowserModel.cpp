#include "SegmentBrowserModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

SegmentBrowserModel::SegmentBrowserModel(QObject *parent) : QObject(parent), m_player(new SegmentAudioPlayer(this))
{
}

void SegmentBrowserModel::setSegments(SegmentListModel *segments)
{
    if (m_segments == segments)
        return;
    if (m_segments)
        m_segments->disconnect(this);
    m_segments = segments;
    if (m_segments) {
        // Edits move, take and bring rows: the current one may be another.
        connect(m_segments, &QAbstractItemModel::modelReset, this, &SegmentBrowserModel::currentChanged);
        connect(m_segments, &QAbstractItemModel::rowsInserted, this, &SegmentBrowserModel::currentChanged);
        connect(m_segments, &QAbstractItemModel::rowsRemoved, this, &SegmentBrowserModel::currentChanged);
        connect(m_segments, &QAbstractItemModel::dataChanged, this, &SegmentBrowserModel::currentChanged);
    }
    Q_EMIT segmentsChanged();
    Q_EMIT currentChanged();
}

void SegmentBrowserModel::setAudioUrl(const QUrl &url)
{
    if (m_audioUrl == url)
        return;
    m_audioUrl = url;
    Q_EMIT audioUrlChanged();
}

void SegmentBrowserModel::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    Q_EMIT compactChanged();
    Q_EMIT currentChanged();
}

void SegmentBrowserModel::setSelectedId(qint64 id)
{
    const std::optional<qint64> value = id < 0 ? std::nullopt : std::optional<qint64>(id);
    if (m_selectedId == value)
        return;
    m_selectedId = value;
    Q_EMIT selectedIdChanged();
    Q_EMIT currentChanged();
    if (value && !m_compact && m_segments) {
        const int row = m_segments->rowOf(*value);
        if (row >= 0)
            Q_EMIT scrollRequested(row, m_hasAppeared);
    }
}

void SegmentBrowserModel::setStartId(qint64 id)
{
    if (id == m_startId)
        return;
    m_startId = id;
    Q_EMIT startIdChanged();
}

int SegmentBrowserModel::currentRow() const
{
    if (!m_segments || m_segments->count() == 0)
        return -1;
    const int row = m_selectedId ? m_segments->rowOf(*m_selectedId) : -1;
    if (row >= 0 || m_compact)
        return row;
    return 0;
}

std::optional<Segment> SegmentBrowserModel::currentSegment() const
{
    const int row = currentRow();
    if (row < 0)
        return std::nullopt;
    return m_segments->segments().at(row);
}

bool SegmentBrowserModel::canStepBackward() const
{
    return currentRow() > 0;
}

bool SegmentBrowserModel::canStepForward() const
{
    const int row = currentRow();
    return row >= 0 && row + 1 < m_segments->count();
}

QString SegmentBrowserModel::positionText() const
{
    const int row = currentRow();
    if (row < 0)
        return {};
    //: sheet title: position of the inspected segment
    return tr("Segment %1 of %2").arg(row + 1).arg(m_segments->count());
}

void SegmentBrowserModel::step(int delta)
{
    const int row = currentRow();
    if (row < 0)
        return;
    const int target = row + delta;
    if (target < 0 || target >= m_segments->count())
        return;
    const Segment segment = m_segments->segments().at(target);
    setSelectedId(segment.id);
    if (!m_audioUrl.isEmpty() && m_player->isPlaying())
        m_player->playExcerpt(m_audioUrl, segment);
}

void SegmentBrowserModel::replay()
{
    const std::optional<Segment> segment = currentSegment();
    if (segment && hasAudio())
        m_player->playExcerpt(m_audioUrl, segment->startTime, segment->endTime);
}

void SegmentBrowserModel::togglePlayback()
{
    if (const std::optional<Segment> segment = currentSegment())
        m_player->togglePlayback(m_audioUrl, *segment);
}

void SegmentBrowserModel::appear()
{
    // A file that plays from a converted copy has it made while the user reads.
    if (!m_audioUrl.isEmpty())
        m_player->prepare(m_audioUrl);
    const int startRow = m_segments && m_startId >= 0 ? m_segments->rowOf(m_startId) : -1;
    if (!m_compact) {
        const bool any = m_segments && m_segments->count() > 0;
        setSelectedId(startRow >= 0 ? m_startId : any ? m_segments->segments().first().id : -1);
    } else if (startRow >= 0) {
        Q_EMIT scrollRequested(startRow, false);
    }
    // Scrolls caused by opening are instant; later ones animate.
    QTimer::singleShot(0, this, [this] {
        if (m_hasAppeared)
            return;
        m_hasAppeared = true;
        Q_EMIT hasAppearedChanged();
    });
}

void SegmentBrowserModel::disappear()
{
    m_player->stopPlayback();
}

void SegmentBrowserModel::dismissInspector()
{
    setSelectedId(-1);
    m_player->stopPlayback();
}

void SegmentBrowserModel::reportContentHeight(qreal height)
{
    const qreal value = height + sheetMargin;
    if (qFuzzyCompare(value, m_sheetHeight))
        return;
    m_sheetHeight = value;
    Q_EMIT sheetHeightChanged();
}

void SegmentBrowserModel::copyText(int row)
{
    if (!m_segments)
        return;
    const int place = row >= 0 ? row : currentRow();
    if (place < 0 || place >= m_segments->count())
        return;
    QGuiApplication::clipboard()->setText(m_segments->segments().at(place).text.trimmed());
}
