#pragma once

#include <QKeySequence>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The keys of a shortcut: the desktop's own for a standard action together
// with the ones this program always offers, each once. A key listed twice
// (Alt+Left is X11's Back) makes a Qt Quick shortcut ambiguous, and an
// ambiguous shortcut never fires.
class KeyBindings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The desktop's standard actions that have shortcuts here.
    enum Action {
        Back = QKeySequence::Back,
        Open = QKeySequence::Open,
        Quit = QKeySequence::Quit,
        Find = QKeySequence::Find,
        Undo = QKeySequence::Undo,
        Redo = QKeySequence::Redo,
        Replace = QKeySequence::Replace,
        FindNext = QKeySequence::FindNext,
        FindPrevious = QKeySequence::FindPrevious,
        SelectAll = QKeySequence::SelectAll,
    };
    Q_ENUM(Action)

    using QObject::QObject;
    static KeyBindings *create(QQmlEngine *, QJSEngine *) { return new KeyBindings; }

    // `standardKey` is an Action (a QKeySequence::StandardKey); `always` are portable key texts.
    // A list of key texts, as Shortcut.sequences takes it.
    Q_INVOKABLE static QVariantList keys(int standardKey, const QStringList &always);
    // The modifier keys held with the last input (a click's Ctrl or Shift,
    // which a control's clicked signal does not carry).
    Q_INVOKABLE static int heldModifiers();
};
