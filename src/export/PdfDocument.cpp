#include "PdfDocument.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QThread>

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Page geometry and type sizes in points.
constexpr double pageWidth = 595;
constexpr double pageHeight = 842;
constexpr double margin = 60;
constexpr double contentWidth = pageWidth - 2 * margin;
constexpr double titlePoints = 18;
constexpr double titleSpace = 14;
constexpr double timePoints = 9;
constexpr double textPoints = 11;
constexpr double paragraphSpace = 6;
// Half of 0xffff: the time's grey.
constexpr guint16 timeGrey = 0x8080;
// The sans-serif families asked for first; fontconfig falls back to an
// installed font for every character they lack.
constexpr char fontFamilies[] = "Noto Sans,DejaVu Sans,sans-serif";

QString tr(const char *text)
{
    return QCoreApplication::translate("PdfDocument", text);
}

template<typename T, void (*Free)(T *)> struct Deleter {
    void operator()(T *p) const { Free(p); }
};
template<typename T, void (*Free)(T *)> using Owned = std::unique_ptr<T, Deleter<T, Free>>;

void unrefObject(void *object)
{
    g_object_unref(object);
}
using OwnedSurface = Owned<cairo_surface_t, cairo_surface_destroy>;
using OwnedCairo = Owned<cairo_t, cairo_destroy>;
using OwnedFontOptions = Owned<cairo_font_options_t, cairo_font_options_destroy>;
using OwnedFont = Owned<PangoFontDescription, pango_font_description_free>;
using OwnedAttributes = Owned<PangoAttrList, pango_attr_list_unref>;
using OwnedIter = Owned<PangoLayoutIter, pango_layout_iter_free>;
template<typename T> using OwnedObject = std::unique_ptr<T, Deleter<void, unrefObject>>;

cairo_status_t writeToDevice(void *closure, const unsigned char *data, unsigned int length)
{
    auto *device = static_cast<QIODevice *>(closure);
    return device->write(reinterpret_cast<const char *>(data), length) == qint64(length) ? CAIRO_STATUS_SUCCESS
                                                                                         : CAIRO_STATUS_WRITE_ERROR;
}

// Line breaks stay inside their paragraph: as line separators the whole text
// is one paragraph for the bidirectional algorithm. Other control characters
// (only a hand-written transcription has them) are no text to show or find
// and are left out. A text that starts right to left is isolated so that it
// reads right to left with its punctuation at its own end, while the line,
// and with it the time in front, stays left to right.
QByteArray paragraphText(const QString &text)
{
    QString result;
    result.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::ParagraphSeparator)
            result += QChar::LineSeparator;
        else if (c == u'\t' || c.category() != QChar::Other_Control)
            result += c;
    }
    if (result.isRightToLeft())
        result = QChar(0x2067) + result + QChar(0x2069); // RIGHT-TO-LEFT ISOLATE … POP DIRECTIONAL ISOLATE
    return result.toUtf8();
}

bool isAscii(const QByteArray &utf8)
{
    return std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void insertAttribute(PangoAttrList *list, PangoAttribute *attribute, guint start, guint end)
{
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
}

// Cairo writes a glyph cluster of one glyph through the font's character
// map, and a cluster of several glyphs as one piece of text in its own
// order. A mark that forms a cluster of its own (a Thai vowel or tone mark, a
// combining accent) sits over its base with no advance, and readers that
// order glyphs by position misplace it; joined to the cluster of its base,
// base and marks are read together as written. Right-to-left runs keep their
// clusters: readers reverse the text of a cluster there, and a mark would
// then come before its base.
void joinMarksToTheirBase(PangoLayoutLine *line, const char *text)
{
    for (GSList *node = line->runs; node; node = node->next) {
        const auto *run = static_cast<const PangoGlyphItem *>(node->data);
        if (run->item->analysis.level & 1)
            continue;
        PangoGlyphString *glyphs = run->glyphs;
        for (int i = 1; i < glyphs->num_glyphs; ++i) {
            if (glyphs->log_clusters[i] != glyphs->log_clusters[i - 1]
                && g_unichar_ismark(g_utf8_get_char(text + run->item->offset + glyphs->log_clusters[i]))) {
                glyphs->log_clusters[i] = glyphs->log_clusters[i - 1];
                glyphs->glyphs[i].attr.is_cluster_start = 0;
            }
        }
    }
}

// Places the lines of one layout after another down the pages, starting a
// page when the next line would cross the bottom margin. A paragraph may
// thus break across pages; the space after a paragraph is dropped at a page's
// end.
class PageFlow {
public:
    explicit PageFlow(cairo_t *cairo) : m_cairo(cairo) {}

    // Marks are joined to their bases when the text has any (ASCII has none).
    void place(PangoLayout *layout, bool mayHaveMarks)
    {
        const char *text = pango_layout_get_text(layout);
        const OwnedIter iter(pango_layout_get_iter(layout));
        do {
            int top = 0;
            int bottom = 0;
            pango_layout_iter_get_line_yrange(iter.get(), &top, &bottom);
            const double height = double(bottom - top) / PANGO_SCALE;
            if (m_pageHasLines && m_y + height > pageHeight - margin + 0.01) {
                cairo_show_page(m_cairo);
                m_y = margin;
            }
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
            const double baseline = double(pango_layout_iter_get_baseline(iter.get()) - top) / PANGO_SCALE;
            cairo_move_to(m_cairo, margin + double(logical.x) / PANGO_SCALE, m_y + baseline);
            PangoLayoutLine *line = pango_layout_iter_get_line(iter.get());
            if (mayHaveMarks)
                joinMarksToTheirBase(line, text);
            pango_cairo_show_layout_line(m_cairo, line);
            m_y += height;
            m_pageHasLines = true;
        } while (pango_layout_iter_next_line(iter.get()));
    }

    void addSpace(double points) { m_y += points; }

private:
    cairo_t *m_cairo;
    double m_y = margin;
    bool m_pageHasLines = false;
};

// A layout left to right whatever the text, with
// glyphs at their exact positions and no hyphens added where a long word is
// broken (the text layer holds the text, nothing more).
OwnedObject<PangoLayout> newLayout(PangoContext *context, double points, bool bold)
{
    OwnedObject<PangoLayout> layout(pango_layout_new(context));
    pango_layout_set_auto_dir(layout.get(), FALSE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    const OwnedFont font(pango_font_description_new());
    pango_font_description_set_family(font.get(), fontFamilies);
    pango_font_description_set_size(font.get(), int(points * PANGO_SCALE));
    if (bold)
        pango_font_description_set_weight(font.get(), PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout.get(), font.get());
    return layout;
}

OwnedObject<PangoContext> newContext(cairo_t *cairo, PangoFontMap *fontMap)
{
    OwnedObject<PangoContext> context(pango_font_map_create_context(fontMap));
    pango_cairo_update_context(cairo, context.get());
    // One point is one unit of the PDF surface.
    pango_cairo_context_set_resolution(context.get(), 72);
    const OwnedFontOptions options(cairo_font_options_create());
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context.get(), options.get());
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    pango_context_set_base_dir(context.get(), PANGO_DIRECTION_LTR);
    return context;
}

// Pango shapes every item twice when it breaks lines, even one that fits.
// Most paragraphs are a line or less: laid out unbroken first, only those
// wider than the content area are laid out again, broken to its width.
void setText(PangoLayout *layout, const QByteArray &text, PangoAttrList *attributes)
{
    pango_layout_set_width(layout, -1);
    pango_layout_set_text(layout, text.constData(), int(text.size()));
    pango_layout_set_attributes(layout, attributes);
    int width = 0;
    pango_layout_get_size(layout, &width, nullptr);
    if (width > contentWidth * PANGO_SCALE)
        pango_layout_set_width(layout, int(contentWidth * PANGO_SCALE));
}

// Lays out one paragraph: its time in small grey figures, then its text.
// Returns whether the text may have marks to join to their bases.
bool setParagraph(PangoLayout *layout, const PdfParagraph &paragraph)
{
    // Attributes count bytes of UTF-8.
    const QByteArray time = paragraph.time.toUtf8() + "  ";
    const QByteArray text = time + paragraphText(paragraph.text);
    const OwnedAttributes attributes(pango_attr_list_new());
    pango_attr_list_insert(attributes.get(), pango_attr_insert_hyphens_new(FALSE));
    insertAttribute(attributes.get(), pango_attr_size_new(int(timePoints * PANGO_SCALE)), 0, guint(time.size()));
    insertAttribute(attributes.get(), pango_attr_foreground_new(timeGrey, timeGrey, timeGrey), 0, guint(time.size()));
    setText(layout, text, attributes.get());
    return !isAscii(text);
}

struct LaidOutParagraph {
    OwnedObject<PangoLayout> layout;
    bool mayHaveMarks = false;
};

// Shaping is most of a long document's time, and only the page flow has to
// go in order: a few threads lay out the paragraphs ahead of it, a batch at a
// time, each thread with a font map of its own. Pango's objects are not
// thread-safe, so the layouts of a batch, and the fonts they hold, are used by
// one thread at a time: by the thread that made them until it hands the
// batch over, then by the writer, which gives the batch back before that
// thread makes its next one. The fonts of every map resolve to the same Cairo
// fonts, so the PDF is the same byte for byte as when one thread lays out all.
class ParagraphLayouter {
public:
    static constexpr qsizetype batchSize = 256;

    ParagraphLayouter(const QList<PdfParagraph> &paragraphs, cairo_t *cairo, int threads)
        : m_paragraphs(paragraphs),
          m_batchCount(int((paragraphs.size() + batchSize - 1) / batchSize)),
          m_hands(std::size_t(threads))
    {
        // Contexts take the surface's settings here, on the writer's thread.
        for (Hand &hand : m_hands) {
            hand.fontMap.reset(pango_cairo_font_map_new());
            hand.context = newContext(cairo, hand.fontMap.get());
        }
        for (int first = 0; first < threads; ++first) {
            m_threads.emplace_back(
                [this, first, threads](const std::stop_token &stop) { layOutBatches(stop, first, threads); });
        }
    }

    // Stops the threads before the layouts and font maps they use go.
    ~ParagraphLayouter()
    {
        for (std::jthread &thread : m_threads)
            thread.request_stop();
        m_threads.clear();
    }

    ParagraphLayouter(const ParagraphLayouter &) = delete;
    ParagraphLayouter &operator=(const ParagraphLayouter &) = delete;

    int batchCount() const { return m_batchCount; }

    // Waits for the batch, passes each paragraph to the function in order,
    // then gives the batch back.
    template<typename Place> void placeBatch(int batch, Place &&place)
    {
        Hand &hand = m_hands[std::size_t(batch) % m_hands.size()];
        std::vector<LaidOutParagraph> laidOut;
        {
            std::unique_lock lock(hand.mutex);
            hand.changed.wait(lock, [&] { return hand.full; });
            laidOut.swap(hand.batch);
        }
        for (LaidOutParagraph &paragraph : laidOut)
            place(paragraph);
        laidOut.clear();
        {
            const std::lock_guard lock(hand.mutex);
            hand.full = false;
        }
        hand.changed.notify_all();
    }

private:
    struct Hand {
        OwnedObject<PangoFontMap> fontMap;
        OwnedObject<PangoContext> context;
        std::mutex mutex;
        std::condition_variable_any changed;
        std::vector<LaidOutParagraph> batch;
        bool full = false;
    };

    void layOutBatches(const std::stop_token &stop, int first, int step)
    {
        Hand &hand = m_hands[std::size_t(first)];
        for (int batch = first; batch < m_batchCount; batch += step) {
            {
                std::unique_lock lock(hand.mutex);
                if (!hand.changed.wait(lock, stop, [&] { return !hand.full; }))
                    return;
            }
            std::vector<LaidOutParagraph> laidOut = layOut(hand.context.get(), batch);
            {
                const std::lock_guard lock(hand.mutex);
                hand.batch = std::move(laidOut);
                hand.full = true;
            }
            hand.changed.notify_all();
        }
    }

    std::vector<LaidOutParagraph> layOut(PangoContext *context, int batch) const
    {
        const qsizetype begin = batch * batchSize;
        const qsizetype end = std::min(begin + batchSize, m_paragraphs.size());
        std::vector<LaidOutParagraph> laidOut;
        laidOut.reserve(std::size_t(end - begin));
        for (qsizetype i = begin; i < end; ++i) {
            OwnedObject<PangoLayout> layout = newLayout(context, textPoints, false);
            const bool mayHaveMarks = setParagraph(layout.get(), m_paragraphs.at(i));
            // Breaks a wide paragraph's lines here rather than when the
            // writer first asks for them.
            pango_layout_get_line_count(layout.get());
            laidOut.push_back({std::move(layout), mayHaveMarks});
        }
        return laidOut;
    }

    const QList<PdfParagraph> &m_paragraphs;
    const int m_batchCount;
    std::vector<Hand> m_hands;
    std::vector<std::jthread> m_threads;
};

// Threads for laying out: none for a short document, where a font map's
// first look-ups would cost more than they save; beyond three the writer's
// own drawing is the limit.
int threadsForLayout(qsizetype paragraphs)
{
    if (paragraphs < 8 * ParagraphLayouter::batchSize)
        return 0;
    return std::clamp(QThread::idealThreadCount() - 1, 0, 3);
}

} // namespace

namespace PdfDocument {

std::optional<PdfRenderError> write(const QString &title, const QList<PdfParagraph> &paragraphs, QIODevice *device,
                                    std::optional<int> layoutThreads)
{
    if (!device || !device->isWritable())
        return PdfRenderError{tr("The output is not open for writing.")};

    const OwnedSurface surface(cairo_pdf_surface_create_for_stream(writeToDevice, device, pageWidth, pageHeight));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Parlune");
    // Without a creation date the same transcription gives the same bytes.
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, nullptr);
    const OwnedCairo cairo(cairo_create(surface.get()));
    // The thread's own font map: fonts found and loaded once serve every
    // later document.
    const OwnedObject<PangoContext> context = newContext(cairo.get(), pango_cairo_font_map_get_default());
    PageFlow flow(cairo.get());

    cairo_set_source_rgb(cairo.get(), 0, 0, 0);
    const OwnedObject<PangoLayout> titleLayout = newLayout(context.get(), titlePoints, true);
    const OwnedAttributes titleAttributes(pango_attr_list_new());
    pango_attr_list_insert(titleAttributes.get(), pango_attr_insert_hyphens_new(FALSE));
    const QByteArray titleText = paragraphText(title);
    setText(titleLayout.get(), titleText, titleAttributes.get());
    flow.place(titleLayout.get(), !isAscii(titleText));
    flow.addSpace(titleSpace);

    if (const int threads = std::max(0, layoutThreads.value_or(threadsForLayout(paragraphs.size()))); threads > 0) {
        ParagraphLayouter layouter(paragraphs, cairo.get(), threads);
        for (int batch = 0; batch < layouter.batchCount(); ++batch) {
            layouter.placeBatch(batch, [&](const LaidOutParagraph &paragraph) {
                flow.place(paragraph.layout.get(), paragraph.mayHaveMarks);
                flow.addSpace(paragraphSpace);
            });
        }
    } else {
        const OwnedObject<PangoLayout> layout = newLayout(context.get(), textPoints, false);
        for (const PdfParagraph &paragraph : paragraphs) {
            const bool mayHaveMarks = setParagraph(layout.get(), paragraph);
            flow.place(layout.get(), mayHaveMarks);
            flow.addSpace(paragraphSpace);
        }
    }

    cairo_surface_finish(surface.get());
    if (const cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS)
        return PdfRenderError{
            tr("The PDF could not be written: %1").arg(QString::fromUtf8(cairo_status_to_string(status)))};
    // A file device only reports a full disk once its buffer is written out.
    if (auto *file = qobject_cast<QFileDevice *>(device); file && !file->flush())
        return PdfRenderError{file->errorString()};
    return std::nullopt;
}

} // namespace PdfDocument
