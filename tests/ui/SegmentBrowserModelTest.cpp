#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "SegmentBrowserModel.h"
#include "support/TestSupport.h"

namespace {

SegmentListModel *listOf(QObject *parent, int count, qint64 firstIndex = 0)
{
    QList<Segment> segments;
    for (int i = 0; i < count; ++i) {
        Segment s;
        s.index = firstIndex + i;
        s.id = s.index;
        s.startTime = i * 100;
        s.endTime = i * 100 + 80;
        s.text = QStringLiteral(" Segment %1 ").arg(i);
        segments.append(s);
    }
    auto *list = new SegmentListModel(parent);
    list->setSegments(segments);
    return list;
}

struct StepState {
    int row;
    bool canBack;
    bool canForward;
};

StepState stateOf(const SegmentBrowserModel &browser)
{
    return {browser.currentRow(), browser.canStepBackward(), browser.canStepForward()};
}

} // namespace

TEST(SegmentListModel, ShowsTimesAndTrimmedText)
{
    QObject owner;
    SegmentListModel *list = listOf(&owner, 1);
    Segment s = list->segments().first();
    s.startTime = 250;
    s.endTime = 372250 + 1234;
    list->setSegments({s});
    const QModelIndex first = list->index(0);
    EXPECT_EQ(list->data(first, SegmentListModel::TimeRangeRole).toString(),
              QStringLiteral("00:00:02.500 → 01:02:14.840"));
    EXPECT_EQ(list->data(first, SegmentListModel::TextRole).toString(), QStringLiteral("Segment 0"));
    EXPECT_EQ(list->rowOf(0), 0);
    EXPECT_EQ(list->rowOf(7), -1);
}

TEST(SegmentBrowserModel, StepsWithinTheListAndStopsAtItsEnds)
{
    QObject owner;
    SegmentBrowserModel browser;
    // Indices need not be places: the list order decides the neighbours.
    browser.setSegments(listOf(&owner, 3, 40));
    browser.appear();

    EXPECT_EQ(browser.selectedId(), 40);
    StepState s = stateOf(browser);
    EXPECT_EQ(s.row, 0);
    EXPECT_FALSE(s.canBack);
    EXPECT_TRUE(s.canForward);

    browser.step(-1); // nothing before the first
    EXPECT_EQ(browser.selectedId(), 40);
    browser.step(1);
    s = stateOf(browser);
    EXPECT_EQ(browser.selectedId(), 41);
    EXPECT_TRUE(s.canBack);
    EXPECT_TRUE(s.canForward);
    browser.step(1);
    s = stateOf(browser);
    EXPECT_EQ(browser.selectedId(), 42);
    EXPECT_TRUE(s.canBack);
    EXPECT_FALSE(s.canForward);
    browser.step(1); // nothing after the last
    EXPECT_EQ(browser.selectedId(), 42);
    browser.step(-1);
    EXPECT_EQ(browser.selectedId(), 41);
}

TEST(SegmentBrowserModel, OneSegmentCannotStepEitherWay)
{
    QObject owner;
    for (const bool compact : {false, true}) {
        SegmentBrowserModel browser;
        browser.setCompact(compact);
        browser.setSegments(listOf(&owner, 1));
        browser.appear();
        browser.select(0);
        const StepState s = stateOf(browser);
        EXPECT_EQ(s.row, 0);
        EXPECT_FALSE(s.canBack);
        EXPECT_FALSE(s.canForward);
        EXPECT_EQ(browser.positionText(), QStringLiteral("Segment 1 of 1"));
    }
}

TEST(SegmentBrowserModel, RegularLayoutFallsBackToTheFirstSegmentCompactDoesNot)
{
    QObject owner;
    SegmentListModel *segments = listOf(&owner, 4);

    SegmentBrowserModel regular;
    regular.setSegments(segments);
    EXPECT_EQ(regular.currentRow(), 0) << "nothing selected yet shows the first";
    regular.select(99);
    EXPECT_EQ(regular.currentRow(), 0) << "an index matching no segment shows the first";
    regular.select(2);
    EXPECT_EQ(regular.currentRow(), 2);

    SegmentBrowserModel compact;
    compact.setCompact(true);
    compact.setSegments(segments);
    compact.appear();
    EXPECT_FALSE(compact.hasSelection()) << "the compact list opens with nothing inspected";
    EXPECT_EQ(compact.currentRow(), -1);
    compact.step(1);
    EXPECT_FALSE(compact.hasSelection()) << "no inspected segment, no step";
    compact.select(99);
    EXPECT_TRUE(compact.hasSelection()) << "the sheet is up";
    EXPECT_FALSE(compact.hasCurrent()) << "but empty";
    compact.select(3);
    EXPECT_EQ(compact.positionText(), QStringLiteral("Segment 4 of 4"));
    compact.dismissInspector();
    EXPECT_FALSE(compact.hasSelection());

    SegmentBrowserModel empty;
    empty.setSegments(listOf(&owner, 0));
    empty.appear();
    EXPECT_FALSE(empty.hasSelection());
    EXPECT_FALSE(empty.hasCurrent());
    EXPECT_FALSE(empty.canStepForward());
}

TEST(SegmentBrowserModel, ScrollsInstantlyOnOpeningAndAnimatedLater)
{
    QObject owner;
    SegmentBrowserModel browser;
    browser.setSegments(listOf(&owner, 5));
    QSignalSpy scrolls(&browser, &SegmentBrowserModel::scrollRequested);

    browser.appear();
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(scrolls.at(0).at(1).toBool());
    // Still the same turn of the event loop: not yet appeared.
    browser.select(3);
    ASSERT_EQ(scrolls.count(), 2);
    EXPECT_FALSE(scrolls.at(1).at(1).toBool());

    ASSERT_TRUE(TestSupport::waitFor([&] { return browser.hasAppeared(); }));
    browser.step(1);
    ASSERT_EQ(scrolls.count(), 3);
    EXPECT_EQ(scrolls.at(2).at(0).toInt(), 4);
    EXPECT_TRUE(scrolls.at(2).at(1).toBool());

    // The compact list does not scroll by itself.
    SegmentBrowserModel compact;
    compact.setCompact(true);
    compact.setSegments(listOf(&owner, 5));
    QSignalSpy compactScrolls(&compact, &SegmentBrowserModel::scrollRequested);
    compact.appear();
    compact.select(2);
    EXPECT_EQ(compactScrolls.count(), 0);
}

TEST(SegmentBrowserModel, SheetHugsItsMeasuredContent)
{
    SegmentBrowserModel browser;
    browser.setCompact(true);
    EXPECT_EQ(browser.sheetHeight(), 260);
    QSignalSpy changed(&browser, &SegmentBrowserModel::sheetHeightChanged);
    browser.reportContentHeight(231.5);
    EXPECT_EQ(browser.sheetHeight(), 243.5);
    browser.reportContentHeight(231.5);
    EXPECT_EQ(changed.count(), 1);
}

TEST(SegmentBrowserModel, WithoutAudioNothingPlays)
{
    QObject owner;
    SegmentBrowserModel browser;
    browser.setSegments(listOf(&owner, 2));
    browser.appear();
    EXPECT_FALSE(browser.hasAudio());
    browser.togglePlayback();
    EXPECT_FALSE(browser.player()->isPlaying());
    EXPECT_EQ(browser.player()->backend(), nullptr);
}
