/*
 * Colours the find matches in a text document with a syntax highlighter that asks the editor for
 * the matches of each block. The highlighter exists only while both a document and an editor are
 * set, and is built anew when either changes. A change of the find makes the existing one go over
 * the whole document again.
 */
#include "TextMatchHighlighter.h"

#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QTextDocument>

#include "TranscriptionEditor.h"

class TextMatchHighlighter::Highlighter : public QSyntaxHighlighter {
public:
    Highlighter(QTextDocument *document, TranscriptionEditor *editor) : QSyntaxHighlighter(document), m_editor(editor)
    {
        m_format.setBackground(QColor(0xff, 0xd6, 0x0a));
        m_format.setForeground(Qt::black);
    }

protected:
    void highlightBlock(const QString &text) override
    {
        // The editor is held by a guarded pointer because the highlighter belongs to the document
        // and may outlive it.
        if (!m_editor || m_editor->findText().isEmpty())
            return;
        for (const TextFinder::Range &range : m_editor->matchesIn(text))
            setFormat(int(range.start), int(range.length), m_format);
    }

private:
    QPointer<TranscriptionEditor> m_editor;
    QTextCharFormat m_format;
};

TextMatchHighlighter::TextMatchHighlighter(QObject *parent) : QObject(parent)
{
}

TextMatchHighlighter::~TextMatchHighlighter()
{
    // The document owns the highlighter too; if it went first, the guarded pointer is null and the
    // delete does nothing.
    delete m_highlighter;
}

void TextMatchHighlighter::setDocument(QObject *document)
{
    // An object of another type casts to null and so clears the document.
    auto *textDocument = qobject_cast<QQuickTextDocument *>(document);
    if (m_document == textDocument)
        return;
    m_document = textDocument;
    Q_EMIT documentChanged();
    rebuild();
}

void TextMatchHighlighter::setEditor(TranscriptionEditor *editor)
{
    if (m_editor == editor)
        return;
    if (m_editor)
        m_editor->disconnect(this);
    m_editor = editor;
    if (m_editor) {
        // A new find text leaves the document untouched, so Qt would not highlight again by
        // itself.
        connect(m_editor, &TranscriptionEditor::findChanged, this, [this] {
            if (m_highlighter)
                m_highlighter->rehighlight();
        });
    }
    Q_EMIT editorChanged();
    rebuild();
}

void TextMatchHighlighter::rebuild()
{
    delete m_highlighter;
    if (m_document && m_document->textDocument() && m_editor)
        m_highlighter = new Highlighter(m_document->textDocument(), m_editor);
}
