#include <QDir>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include "DetailViewModel.h"
#include "ExportSheetModel.h"
#include "support/TestSupport.h"

Q_IMPORT_QML_PLUGIN(ParlunePlugin)

using namespace std::chrono_literals;

namespace {

QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

template<typename Predicate> QQuickItem *findItemWhere(QQuickItem *item, const Predicate &matches)
{
    if (matches(item))
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItemWhere(child, matches))
            return found;
    }
    return nullptr;
}

void click(QQuickWindow *window, QQuickItem *item)
{
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The export sheet alone in a window, over a transcription of two segments.
class SheetWindow {
public:
    explicit SheetWindow(int height = 700)
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        Transcription transcription;
        transcription.id = QUuid::createUuid();
        transcription.fileName = QStringLiteral("Interview 3.wav");
        for (int i = 0; i < 2; ++i)
            transcription.segments.append(
                TestSupport::segment(i, i * 100, i * 100 + 90, QStringLiteral("Segment %1.").arg(i)));
        m_detail.setFileName(QStringLiteral("Interview 3"));
        m_detail.setTranscription(transcription, QUrl());
        m_engine.rootContext()->setContextProperty(QStringLiteral("testDetail"), &m_detail);
        m_engine.loadData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls.Basic
import Parlune
ApplicationWindow {
    width: 900
    height: %1
    visible: true
    ExportSheet {
        objectName: "exportSheet"
        detail: testDetail
    }
}
)")
                              .arg(height)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/Parlune/qml/TestSheetWindow.qml")));
    }

    QQuickWindow *open()
    {
        if (m_engine.rootObjects().isEmpty())
            return nullptr;
        auto *window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        QObject *sheet = window->findChild<QObject *>(QStringLiteral("exportSheet"));
        QMetaObject::invokeMethod(sheet, "open");
        return TestSupport::waitFor([&] { return sheet->property("opened").toBool(); }, 10s) ? window : nullptr;
    }

    ExportSheetModel *model() const
    {
        return m_engine.rootObjects().first()->findChild<ExportSheetModel *>(QStringLiteral("exportItems"));
    }

private:
    DetailViewModel m_detail;
    QQmlApplicationEngine m_engine;
};

} // namespace

// A full path typed into the name field of Save As is where the file goes.
TEST(ExportSheet, SaveAsWritesToAFullPathTypedIntoTheDialog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("chosen/by hand.srt"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));

    SheetWindow sheet;
    QQuickWindow *window = sheet.open();
    ASSERT_NE(window, nullptr);
    QObject *sheetItem = window->findChild<QObject *>(QStringLiteral("exportSheet"));
    QMetaObject::invokeMethod(sheetItem, "saveAs", Q_ARG(QVariant, 0),
                              Q_ARG(QVariant, QStringLiteral("Interview 3.srt")), Q_ARG(QVariant, QVariant()));

    QQuickItem *nameField = nullptr;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            return (nameField = findItem(window->contentItem(), QStringLiteral("fileNameTextField")))
                   && nameField->isVisible();
        },
        10s));
    nameField->setProperty("text", target);
    QMetaObject::invokeMethod(nameField, "editingFinished");
    QQuickItem *save = findItemWhere(window->contentItem(), [](QQuickItem *item) {
        return item->inherits("QQuickAbstractButton") && item->property("text").toString() == QLatin1String("Save")
               && item->isVisible();
    });
    ASSERT_NE(save, nullptr);
    click(window, save);

    EXPECT_TRUE(TestSupport::waitFor([&] { return QFileInfo::exists(target); }, 10s))
        << qPrintable(sheet.model()->errorText());
    EXPECT_EQ(TestSupport::readFile(target), sheet.model()->bytes(0));
    EXPECT_TRUE(sheet.model()->errorText().isEmpty()) << qPrintable(sheet.model()->errorText());
}

// A save that fails says why at the sheet's foot, in view on a low window
// where the items run past the sheet's fold.
TEST(ExportSheet, AFailedSaveSaysWhyInView)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SheetWindow sheet(420);
    QQuickWindow *window = sheet.open();
    ASSERT_NE(window, nullptr);
    const QUrl nowhere = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone/Interview 3.srt")));
    EXPECT_FALSE(sheet.model()->saveAs(0, nowhere));
    QQuickItem *error = nullptr;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            error = findItem(window->contentItem(), QStringLiteral("exportError"));
            return error && error->isVisible() && error->height() > 0;
        },
        5s));
    EXPECT_TRUE(error->property("text").toString().contains(u"does not exist"_qs));
    const QRectF box = error->mapRectToScene(QRectF(0, 0, error->width(), error->height()));
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), window->height()) << "in view, not below the sheet's fold";
    QQuickItem *flick = findItem(window->contentItem(), QStringLiteral("exportFlickable"));
    ASSERT_NE(flick, nullptr);
    EXPECT_GT(flick->property("contentHeight").toReal(), flick->height()) << "the items run past the fold";
}

// An item's menu names the item above its entries; the name is a heading,
// not a greyed-out entry.
TEST(ExportSheet, TheItemMenuHeadingIsNoEntry)
{
    SheetWindow sheet;
    QQuickWindow *window = sheet.open();
    ASSERT_NE(window, nullptr);
    QQuickItem *srt = nullptr;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return (srt = findItem(window->contentItem(), QStringLiteral("exportItem_0"))); }, 10s));
    click(window, srt);

    QQuickItem *heading = nullptr;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            heading = findItemWhere(window->contentItem(), [](QQuickItem *item) {
                return item->property("text").toString() == QLatin1String("SRT Export") && item->isVisible();
            });
            return heading != nullptr;
        },
        10s));
    EXPECT_FALSE(heading->inherits("QQuickMenuItem")) << "a heading, not a disabled entry";
    const QStringList entries = [&] {
        QStringList texts;
        findItemWhere(window->contentItem(), [&](QQuickItem *item) {
            if (item->inherits("QQuickMenuItem") && item->isVisible())
                texts.append(item->property("text").toString());
            return false;
        });
        return texts;
    }();
    EXPECT_EQ(entries, QStringList({QStringLiteral("Save As…"), QStringLiteral("Open")}));
}
