#pragma once

// Finding and driving the items of a real QML window in tests.

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

namespace ScreenSupport {

// Items by object name in the window's visual tree, popups included:
// delegates and popups have no QObject parent to find them by.
inline void collect(QQuickItem *item, const std::function<bool(QQuickItem *)> &match, QList<QQuickItem *> &found)
{
    if (match(item))
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, match, found);
}

inline QList<QQuickItem *> items(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> found;
    collect(
        window->contentItem(), [&](QQuickItem *item) { return item->objectName() == name; }, found);
    return found;
}

// Whether every item of that name has faded in (a list's add transition).
inline bool allOpaque(QQuickWindow *window, const QString &name)
{
    const QList<QQuickItem *> found = items(window, name);
    return std::all_of(found.begin(), found.end(), [](const QQuickItem *item) { return item->opacity() >= 1.0; });
}

// The one item of that name that is on screen (visible, in a visible branch).
inline QQuickItem *shown(QQuickWindow *window, const QString &name)
{
    for (QQuickItem *item : items(window, name)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// A popup, sheet or menu by object name: such objects hang off the item that
// declares them, not in the visual tree.
inline QObject *object(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> all;
    collect(
        window->contentItem(), [](QQuickItem *) { return true; }, all);
    if (auto *overlay = window->contentItem()->parentItem())
        all.append(overlay);
    for (QQuickItem *item : all) {
        if (QObject *found = item->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
            return found;
    }
    return window->findChild<QObject *>(name);
}

inline QPoint center(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

inline void click(QQuickWindow *window, QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(window, button, {}, center(item));
}

// An attached property such as "Accessible.name", read in the item's own context.
inline QVariant attached(QQuickItem *item, const char *name)
{
    QQmlContext *context = qmlContext(item);
    return QQmlProperty(item, QLatin1String(name), context).read();
}

// Whether the item is the keyboard's and shows it (Tab, an arrow or a shortcut brought it there).
inline bool hasVisualFocus(QQuickItem *item)
{
    return item && item->hasActiveFocus() && item->property("visualFocus").toBool();
}

// Whether `item` lies wholly inside `view` as drawn.
inline bool inside(QQuickItem *item, QQuickItem *view)
{
    const QRectF box = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
    return box.top() >= -0.5 && box.bottom() <= view->height() + 0.5;
}

// Lets `count` frames be drawn: whatever was pending for layout (polish) has
// then been applied, so a check after this sees what the user would.
inline bool framesPass(QQuickWindow *window, int count = 2)
{
    for (int i = 0; i < count; ++i) {
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        if (!frame.wait(5000))
            return false;
    }
    return true;
}

} // namespace ScreenSupport
