#include "PdfDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFileDevice>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "TimeText.h"

// QTextDocument takes block margins as pixels at this resolution (the primary
// screen's logical one, or a default without a screen) and scales them to its
// paint device. Qt exports the function for such conversions.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT int qt_defaultDpi();
QT_END_NAMESPACE

namespace {

constexpr qreal marginPoints = 60;
constexpr qreal titlePoints = 18;
constexpr qreal titleSpacePoints = 14;
constexpr qreal timePoints = 9;
constexpr qreal textPoints = 11;
constexpr qreal segmentSpacePoints = 6;

QString tr(const char *text)
{
    return QCoreApplication::translate("PdfDocument", text);
}

QTextCharFormat charFormat(qreal points)
{
    QTextCharFormat format;
    format.setFontFamilies(PdfDocument::fontFamilies());
    format.setFontStyleHint(QFont::SansSerif);
    format.setFontPointSize(points);
    // The PDF writer maps a glyph back to text through the font's character
    // map alone, so "fi" drawn as a ligature would be copied and searched as
    // U+FB01. Qt leaves out the optional ligatures of scripts that do not
    // need them once a letter spacing is set; 100 % changes no advance.
    format.setFontLetterSpacingType(QFont::PercentageSpacing);
    format.setFontLetterSpacing(100);
    return format;
}

qreal layoutUnitsPerPoint()
{
    return qt_defaultDpi() / 72.0;
}

// Line breaks stay inside their paragraph. A text that starts right to left
// is isolated so that it reads right to left with its punctuation at its own
// end, while the paragraph, and with it the time in front, stays left to
// right. Isolating every text would cost a full bidi pass per paragraph for
// nothing.
QString paragraphText(QString text)
{
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    }
    if (text.isRightToLeft())
        text = QChar(0x2067) + text + QChar(0x2069);  // RIGHT-TO-LEFT ISOLATE … POP DIRECTIONAL ISOLATE
    return text;
}

} // namespace

namespace PdfDocument {

QStringList fontFamilies()
{
    return {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
}

std::optional<PdfRenderError> write(const Transcription &transcription, const QString &title, QIODevice *device)
{
    // Without a QGuiApplication there is no font database, and QFont aborts.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return PdfRenderError{tr("No GUI application is running, so no fonts are available.")};
    if (!device || !device->isWritable())
        return PdfRenderError{tr("The output is not open for writing.")};

    QPdfWriter writer(device);
    writer.setCreator(QStringLiteral("Parlune"));
    writer.setTitle(title);
    if (!writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                          QMarginsF(marginPoints, marginPoints, marginPoints, marginPoints),
                                          QPageLayout::Point)))
        return PdfRenderError{tr("The page layout was refused.")};
    const QRect body = writer.pageLayout().paintRectPixels(writer.resolution());

    QTextDocument document;
    document.setUndoRedoEnabled(false);
    // Lay out in the writer's own pixels: with the screen as paint device
    // every point size would come out 96/72 too large.
    document.documentLayout()->setPaintDevice(&writer);
    document.setPageSize(QSizeF(body.size()));
    document.setDocumentMargin(0);

    QTextCharFormat titleFormat = charFormat(titlePoints);
    titleFormat.setFontWeight(QFont::Bold);
    titleFormat.setForeground(Qt::black);
    QTextCharFormat timeFormat = charFormat(timePoints);
    timeFormat.setForeground(QColor(0x80, 0x80, 0x80));
    const QTextCharFormat textFormat = charFormat(textPoints);

    // Every paragraph runs left to right: the times form one column at the
    // left margin whatever the language of the text after them.
    const qreal unitsPerPoint = layoutUnitsPerPoint();
    QTextBlockFormat titleBlock;
    titleBlock.setLayoutDirection(Qt::LeftToRight);
    titleBlock.setBottomMargin(titleSpacePoints * unitsPerPoint);
    QTextBlockFormat segmentBlock;
    segmentBlock.setLayoutDirection(Qt::LeftToRight);
    segmentBlock.setBottomMargin(segmentSpacePoints * unitsPerPoint);

    // One edit block: the document is laid out once, at its end. Each
    // paragraph keeps its shaped glyphs for drawing instead of shaping twice.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setBlockFormat(titleBlock);
    cursor.setBlockCharFormat(titleFormat);
    cursor.insertText(paragraphText(title), titleFormat);
    for (const Segment &segment : transcription.segments) {
        cursor.insertBlock(segmentBlock, textFormat);
        cursor.block().layout()->setCacheEnabled(true);
        cursor.insertText(timestampText(segment.startTime) + QLatin1String("  "), timeFormat);
        cursor.insertText(paragraphText(trimmedText(segment.text)), textFormat);
    }
    cursor.endEditBlock();

    QPainter painter;
    if (!painter.begin(&writer))
        return PdfRenderError{tr("The PDF writer could not start.")};

    const int pages = document.pageCount();
    const qreal pageHeight = document.pageSize().height();
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !writer.newPage()) {
            painter.end();
            return PdfRenderError{tr("Page %1 could not be started.").arg(page + 1)};
        }
        const QRectF view(0, page * pageHeight, body.width(), pageHeight);
        painter.save();
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        // Lines are only left out when they lie wholly outside the clip; one
        // that merely touches the page edge would be drawn on both pages,
        // hidden by the clip but still in the text layer.
        context.clip = view.adjusted(0, 1, 0, -1);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    if (!painter.end())
        return PdfRenderError{tr("The PDF could not be finished.")};
    // A file device only reports a full disk once its buffer is written out.
    if (auto *file = qobject_cast<QFileDevice *>(device); file && !file->flush())
        return PdfRenderError{file->errorString()};
    return std::nullopt;
}

} // namespace PdfDocument
