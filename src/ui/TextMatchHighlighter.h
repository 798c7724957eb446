#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QSyntaxHighlighter;
class TranscriptionEditor;

// Marks the matches of an editor's find in a text item's document (the
// running text), block by block as Qt lays it out.
class TextMatchHighlighter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A text item's textDocument (a QQuickTextDocument, which the QML tools
    // know by no type of theirs).
    Q_PROPERTY(QObject *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(TranscriptionEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    explicit TextMatchHighlighter(QObject *parent = nullptr);
    ~TextMatchHighlighter() override;

    QObject *document() const { return m_document; }
    void setDocument(QObject *document);
    TranscriptionEditor *editor() const { return m_editor; }
    void setEditor(TranscriptionEditor *editor);

Q_SIGNALS:
    void documentChanged();
    void editorChanged();

private:
    class Highlighter;

    void rebuild();

    QPointer<QQuickTextDocument> m_document;
    QPointer<TranscriptionEditor> m_editor;
    QPointer<Highlighter> m_highlighter;
};
