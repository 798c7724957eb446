#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "SegmentAudioPlayer.h"
#include "SegmentListModel.h"

// The state of one segment browser: which segment is picked, stepping to its
// neighbours and playing its excerpt. The regular layout always inspects a
// segment (the first one unless another is selected); the compact layout
// inspects only the segment the user tapped, in a sheet. Each browser owns its
// excerpt player, so a browser made afresh starts silent with nothing picked.
class SegmentBrowserModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SegmentListModel *segments READ segments WRITE setSegments NOTIFY segmentsChanged)
    Q_PROPERTY(QUrl audioUrl READ audioUrl WRITE setAudioUrl NOTIFY audioUrlChanged)
    Q_PROPERTY(bool hasAudio READ hasAudio NOTIFY audioUrlChanged)
    Q_PROPERTY(bool compact READ isCompact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(SegmentAudioPlayer *player READ player CONSTANT)
    // The picked segment's id, or -1.
    Q_PROPERTY(qint64 selectedId READ selectedId WRITE setSelectedId NOTIFY selectedIdChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectedIdChanged)
    // The segment to open at (a search's first hit), or -1 for the first; a
    // QML number, which holds any id exactly.
    Q_PROPERTY(double startId READ startIdNumber WRITE setStartIdNumber NOTIFY startIdChanged)
    // The segment the inspector shows: its list place, or -1.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentChanged)
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY currentChanged)
    Q_PROPERTY(bool canStepBackward READ canStepBackward NOTIFY currentChanged)
    Q_PROPERTY(bool canStepForward READ canStepForward NOTIFY currentChanged)
    // "Segment 3 of 12" for the compact sheet's title.
    Q_PROPERTY(QString positionText READ positionText NOTIFY currentChanged)
    Q_PROPERTY(bool hasAppeared READ hasAppeared NOTIFY hasAppearedChanged)
    // The compact sheet's resting height: its content's height plus a margin.
    Q_PROPERTY(qreal sheetHeight READ sheetHeight NOTIFY sheetHeightChanged)

public:
    static constexpr qreal initialSheetHeight = 260;
    static constexpr qreal sheetMargin = 12;

    explicit SegmentBrowserModel(QObject *parent = nullptr);

    SegmentListModel *segments() const { return m_segments; }
    void setSegments(SegmentListModel *segments);
    QUrl audioUrl() const { return m_audioUrl; }
    void setAudioUrl(const QUrl &url);
    bool hasAudio() const { return !m_audioUrl.isEmpty(); }
    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    SegmentAudioPlayer *player() const { return m_player; }

    qint64 selectedId() const { return m_selectedId.value_or(-1); }
    void setSelectedId(qint64 index);
    bool hasSelection() const { return m_selectedId.has_value(); }
    qint64 startId() const { return m_startId; }
    void setStartId(qint64 id);
    double startIdNumber() const { return double(m_startId); }
    void setStartIdNumber(double id) { setStartId(qint64(id)); }

    int currentRow() const;
    bool hasCurrent() const { return currentRow() >= 0; }
    std::optional<Segment> currentSegment() const;
    bool canStepBackward() const;
    bool canStepForward() const;
    QString positionText() const;
    bool hasAppeared() const { return m_hasAppeared; }
    qreal sheetHeight() const { return m_sheetHeight; }

    // A tap on a bubble.
    Q_INVOKABLE void select(qint64 segmentId) { setSelectedId(segmentId); }
    // Moves to the neighbouring segment (-1 or +1); a playing excerpt follows.
    Q_INVOKABLE void step(int delta);
    // Plays or pauses the inspected segment's excerpt.
    Q_INVOKABLE void togglePlayback();
    // Plays the inspected segment's excerpt from its start, playing or not.
    Q_INVOKABLE void replay();
    // The browser is on screen: the regular layout picks the start segment
    // (or the first); either brings the start segment into view.
    Q_INVOKABLE void appear();
    // The browser leaves the screen.
    Q_INVOKABLE void disappear();
    // The compact sheet was dragged away.
    Q_INVOKABLE void dismissInspector();
    // The compact sheet's content measured this height.
    Q_INVOKABLE void reportContentHeight(qreal height);
    // Puts the text of the segment at this list place (or of the inspected
    // one, with -1) on the clipboard.
    Q_INVOKABLE void copyText(int row = -1);

Q_SIGNALS:
    void segmentsChanged();
    void audioUrlChanged();
    void compactChanged();
    void selectedIdChanged();
    void startIdChanged();
    void currentChanged();
    void hasAppearedChanged();
    void sheetHeightChanged();
    // The regular list should bring this row into view; without animation
    // until the browser has appeared.
    void scrollRequested(int row, bool animated);

private:
    QPointer<SegmentListModel> m_segments;
    QUrl m_audioUrl;
    bool m_compact = false;
    SegmentAudioPlayer *m_player;
    std::optional<qint64> m_selectedId;
    qint64 m_startId = -1;
    bool m_hasAppeared = false;
    qreal m_sheetHeight = initialSheetHeight;
};
