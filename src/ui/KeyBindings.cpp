#include "KeyBindings.h"

#include <QGuiApplication>
#include <QKeySequence>

QVariantList KeyBindings::keys(int standardKey, const QStringList &always)
{
    QList<QKeySequence> sequences = QKeySequence::keyBindings(QKeySequence::StandardKey(standardKey));
    for (const QString &text : always) {
        const QKeySequence sequence(text, QKeySequence::PortableText);
        if (!sequence.isEmpty() && !sequences.contains(sequence))
            sequences.append(sequence);
    }
    QVariantList texts;
    for (const QKeySequence &sequence : sequences)
        texts.append(sequence.toString(QKeySequence::PortableText));
    return texts;
}

int KeyBindings::heldModifiers()
{
    return int(QGuiApplication::keyboardModifiers());
}
