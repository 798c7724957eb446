#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include "export/ExportController.h"
#include "export/PdfDocument.h"
#include "export/TimeText.h"
#include "support/TestSupport.h"

namespace {

// Page geometry in points.
constexpr qreal pageWidth = 595, pageHeight = 842, margin = 60;
// pdftotext rounds boxes a little differently from the layout.
constexpr qreal slack = 0.6;

Segment segment(std::int64_t index, std::int64_t start, const QString &text)
{
    return TestSupport::segment(index, start, start + 100, text);
}

Transcription transcription(QList<Segment> segments)
{
    return TestSupport::transcription(std::move(segments), QStringLiteral("talk.wav"));
}

struct Word {
    int page = 0; // from 1
    QRectF box;
    QString text;
};

// pdftotext marks the direction of runs it reorders; a text read for
// comparison drops those marks and every space, and nothing else.
QString withoutSpacesAndDirectionMarks(const QString &text)
{
    static const QRegularExpression ignored(
        QStringLiteral("[\\s\\x{061C}\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    return QString(text).remove(ignored);
}

QString withoutDirectionMarks(const QString &text)
{
    static const QRegularExpression marks(
        QStringLiteral("[\\x{061C}\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    return QString(text).remove(marks);
}

QString collapsedWhiteSpace(const QString &text)
{
    return text.simplified();
}

class PdfDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"pdfinfo", "pdftotext", "pdffonts", "pdftoppm"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is missing (poppler-utils is not installed)";
        }
        ASSERT_TRUE(dir.isValid());
    }

    QString render(const Transcription &t, const QString &title)
    {
        const std::optional<QByteArray> data = ExportController().pdfData(t, title);
        EXPECT_TRUE(data.has_value());
        const QString path = dir.filePath(QStringLiteral("out.pdf"));
        TestSupport::writeFile(path, data.value_or(QByteArray()));
        return path;
    }

    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        const bool finished = process.waitForFinished(120000);
        EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            << qPrintable(program) << ": " << process.readAllStandardError().constData();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    static QString info(const QString &pdf, const QString &field)
    {
        const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption);
        return line.match(run(QStringLiteral("pdfinfo"), {pdf})).captured(1).trimmed();
    }

    static QString text(const QString &pdf) { return run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}); }

    static QList<Word> words(const QString &pdf)
    {
        const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        static const QRegularExpression pageOrWord(QStringLiteral(
            "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        QList<Word> result;
        int page = 0;
        for (const QRegularExpressionMatch &m : pageOrWord.globalMatch(html)) {
            if (m.captured(1).isEmpty()) {
                ++page;
                continue;
            }
            QString word = m.captured(5);
            word.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
            word.replace(QLatin1String("&quot;"), QLatin1String("\""))
                .replace(QLatin1String("&apos;"), QLatin1String("'"));
            word.replace(QLatin1String("&amp;"), QLatin1String("&"));
            result.append({page,
                           QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                           word});
        }
        return result;
    }

    static Word find(const QList<Word> &all, const QString &text)
    {
        for (const Word &w : all) {
            if (w.text == text)
                return w;
        }
        ADD_FAILURE() << "no word " << qPrintable(text);
        return {};
    }

    // The words on the line of the given word, left to right.
    static QList<Word> lineOf(const QList<Word> &all, const Word &anchor)
    {
        QList<Word> line;
        for (const Word &w : all) {
            if (w.page == anchor.page && w.box.center().y() > anchor.box.top()
                && w.box.center().y() < anchor.box.bottom())
                line.append(w);
        }
        std::sort(line.begin(), line.end(), [](const Word &a, const Word &b) { return a.box.left() < b.box.left(); });
        return line;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(PdfDocumentTest, segmentsFlowOverA4PagesInsideTheMargins)
{
    QList<Segment> segments;
    for (int i = 0; i < 150; ++i)
        segments.append(segment(i, i * 1234, QStringLiteral(" Segment %1 says hello. ").arg(i)));
    // List order, not time order, and a text long enough to wrap.
    std::swap(segments[5], segments[6]);
    segments[3].text = QStringLiteral("A long one: ") + QStringLiteral("words that keep going ").repeated(12);
    const QString pdf = render(transcription(segments), QStringLiteral("Weekly meeting"));

    EXPECT_EQ(info(pdf, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));
    const QList<Word> all = words(pdf);
    ASSERT_FALSE(all.isEmpty());
    const int pages = info(pdf, QStringLiteral("Pages")).toInt();
    EXPECT_GE(pages, 4);
    EXPECT_EQ(all.last().page, pages);

    QList<qreal> lowest(pages + 1, 0);
    for (const Word &w : all) {
        EXPECT_GE(w.box.left(), margin - slack) << qPrintable(w.text);
        EXPECT_LE(w.box.right(), pageWidth - margin + slack) << qPrintable(w.text);
        EXPECT_GE(w.box.top(), margin - slack) << qPrintable(w.text);
        EXPECT_LE(w.box.bottom(), pageHeight - margin + slack) << qPrintable(w.text);
        lowest[w.page] = std::max(lowest[w.page], w.box.bottom());
    }
    // A page ends only when the next line and its spacing no longer fit.
    const qreal lineHeight = find(all, QStringLiteral("Segment")).box.height();
    for (int page = 1; page < pages; ++page)
        EXPECT_GT(lowest[page], pageHeight - margin - lineHeight - 6 - slack) << "page " << page;
    // The wrapped text uses the width up to the right margin.
    qreal widest = 0;
    for (const Word &w : all)
        widest = std::max(widest, w.box.right());
    EXPECT_GT(widest, pageWidth - margin - 40);

    QString expected = QStringLiteral("Weekly meeting");
    for (const Segment &s : segments)
        expected += u' ' + timestampText(s.startTime) + u' ' + trimmedText(s.text);
    EXPECT_EQ(collapsedWhiteSpace(text(pdf)), collapsedWhiteSpace(expected));
}

TEST_F(PdfDocumentTest, typeSizesAndSpacing)
{
    const QString pdf =
        render(transcription({segment(0, 0, QStringLiteral("First")), segment(1, 250, QStringLiteral("Second"))}),
               QStringLiteral("Title"));
    const QList<Word> all = words(pdf);
    const Word title = find(all, QStringLiteral("Title"));
    const Word firstTime = find(all, QStringLiteral("00:00:00"));
    const Word first = find(all, QStringLiteral("First"));
    const Word second = find(all, QStringLiteral("Second"));

    EXPECT_NEAR(title.box.left(), margin, slack);
    EXPECT_NEAR(title.box.top(), margin, slack);
    EXPECT_NEAR(firstTime.box.left(), margin, slack);
    // The time, then two spaces of its own size, then the text.
    EXPECT_GT(first.box.left() - firstTime.box.right(), 3.0);
    EXPECT_LT(first.box.left() - firstTime.box.right(), 7.0);

    // Box heights scale with the point size (one font family throughout); a
    // text laid out at screen resolution would come out a third too large.
    EXPECT_NEAR(title.box.height() / first.box.height(), 18.0 / 11.0, 0.03);
    EXPECT_NEAR(firstTime.box.height() / first.box.height(), 9.0 / 11.0, 0.03);
    EXPECT_GT(first.box.height(), 11.0);
    EXPECT_LT(first.box.height(), 11.0 * 1.45);

    EXPECT_NEAR(first.box.top() - title.box.bottom(), 14.0, slack);
    EXPECT_NEAR(second.box.top() - first.box.bottom(), 6.0, slack);
}

TEST_F(PdfDocumentTest, anEmptyTranscriptionIsOnePageWithItsTitleAsGiven)
{
    const QString pdf = render(transcription({}), QStringLiteral("Q&A <final>"));
    EXPECT_EQ(info(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_EQ(text(pdf).trimmed(), QStringLiteral("Q&A <final>"));
}

TEST_F(PdfDocumentTest, lineFeedsBreakLinesInsideTheirParagraph)
{
    const QString pdf = render(transcription({segment(0, 0, QStringLiteral("alpha one\nbeta two\r\ngamma three\n")),
                                              segment(1, 100, QStringLiteral("delta"))}),
                               QStringLiteral("T"));
    EXPECT_EQ(text(pdf).split(u'\n', Qt::SkipEmptyParts).mid(0, 5),
              QStringList({QStringLiteral("T"), QStringLiteral("00:00:00 alpha one"), QStringLiteral("beta two"),
                           QStringLiteral("gamma three"), QStringLiteral("00:00:01 delta")}));
    const QList<Word> all = words(pdf);
    const Word alpha = find(all, QStringLiteral("alpha"));
    const Word beta = find(all, QStringLiteral("beta"));
    const Word gamma = find(all, QStringLiteral("gamma"));
    const Word delta = find(all, QStringLiteral("delta"));
    EXPECT_NEAR(beta.box.left(), margin, slack);
    // Line after line within the paragraph; the paragraph spacing comes only after it.
    EXPECT_NEAR(beta.box.top(), alpha.box.bottom(), slack);
    EXPECT_NEAR(gamma.box.top(), beta.box.bottom(), slack);
    EXPECT_NEAR(delta.box.top() - gamma.box.bottom(), 6.0, slack);
}

TEST_F(PdfDocumentTest, rightToLeftTextsKeepTheTimeFirst)
{
    const struct {
        const char *text;
        const char *firstLetter; // drawn rightmost
        const char *lastCharacter; // drawn next to the time
    } cases[] = {
        {"שלום לכולם, זהו מבחן קצר.", "ש", "."},
        {"مرحبا بكم في هذا الاختبار، كيف حالك اليوم؟", "م", "؟"},
    };
    for (const auto &c : cases) {
        const QString pdf = render(transcription({segment(0, 4200, QString::fromUtf8(c.text))}), QStringLiteral("T"));
        const QList<Word> all = words(pdf);
        const QList<Word> line = lineOf(all, find(all, QStringLiteral("00:00:42")));
        ASSERT_GE(line.size(), 3) << c.text;
        EXPECT_EQ(line.first().text, QStringLiteral("00:00:42")) << c.text;
        EXPECT_NEAR(line.first().box.left(), margin, slack) << c.text;
        EXPECT_EQ(withoutDirectionMarks(line[1].text), QString::fromUtf8(c.lastCharacter)) << c.text;
        EXPECT_EQ(withoutDirectionMarks(line.last().text), QString::fromUtf8(c.firstLetter)) << c.text;
    }
}

// The text layer holds the text as written: copying, searching and indexing
// find what was spoken. Shaping turns these texts into ligatures, conjuncts,
// reordered and stacked marks, joined Arabic forms and ideographs whose
// glyphs the fonts share with Kangxi radicals; each glyph cluster is mapped
// back to its own characters.
//
// Two limits of pdftotext (poppler 22) are kept out of the samples, as they
// lie in the reader: it orders the runs of a line that mixes directions by
// its own rules, so a neutral character such as a comma between two
// right-to-left runs moves; and it reverses the two letters behind the
// lam-alef ligature of Arabic, which the file maps in their logical order.
TEST_F(PdfDocumentTest, theTextLayerHoldsEveryScriptAsWritten)
{
    const char *const samples[] = {
        "The office staff filed a fluffy affidavit; ff fi fl ffi ffl.",
        "Съешь же ещё этих мягких французских булок.",
        "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία.",
        "مرحبا بكم في هذا البرنامج",
        "שלום לכולם זהו מבחן קצר",
        "हिन्दी में क्षमा, श्री और द्वार।",
        "ผู้ใหญ่ดื่มน้ำที่นี่ เก้าอี้",
        "这是一个中文测试句子：一人大日月水文。",
        "一人大日月水文の言葉を読みます。カタカナも。",
        "이것은 한국어 테스트 문장입니다.",
    };
    QList<Segment> segments;
    QStringList expected;
    for (const char *sample : samples) {
        const std::int64_t start = segments.size() * 100;
        segments.append(segment(segments.size(), start, QString::fromUtf8(sample)));
        expected.append(withoutSpacesAndDirectionMarks(timestampText(start) + QString::fromUtf8(sample)));
    }
    const QString pdf = render(transcription(segments), QStringLiteral("Scripts"));

    QStringList lines;
    for (const QString &line : text(pdf).split(u'\n', Qt::SkipEmptyParts))
        lines.append(withoutSpacesAndDirectionMarks(line));
    for (const QString &line : expected)
        EXPECT_TRUE(lines.contains(line)) << qPrintable(line) << "\nnot among\n" << qPrintable(lines.join(u'\n'));

    // Every font that drew them is embedded.
    QStringList embedded;
    for (const QString &row : run(QStringLiteral("pdffonts"), {pdf}).split(u'\n', Qt::SkipEmptyParts).mid(2)) {
        const QStringList columns = row.split(u' ', Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 5) << qPrintable(row);
        EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << "not embedded: " << qPrintable(row);
        embedded.append(columns.first().section(u'+', -1).toLower());
    }
    for (const char *script : {"cjk", "devanagari", "thai"}) {
        EXPECT_TRUE(std::any_of(embedded.begin(), embedded.end(),
                                [&](const QString &e) { return e.contains(QLatin1String(script)); }))
            << script << " not among " << qPrintable(embedded.join(u' '));
    }
}

// Emoji come from a colour font and are drawn in colour; the rest of the page
// is black and grey.
TEST_F(PdfDocumentTest, emojiAreDrawnInColour)
{
    const auto colouredPixels = [&](const QString &segmentText) {
        const QString pdf = render(transcription({segment(0, 0, segmentText)}), QStringLiteral("T"));
        const QString image = dir.filePath(QStringLiteral("page"));
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"), pdf, image});
        // A binary PPM: "P6", width, height, maximum value, then RGB bytes.
        const QByteArray ppm = TestSupport::readFile(image + QLatin1String(".ppm"));
        const QList<QByteArray> header = ppm.left(32).split('\n');
        EXPECT_EQ(header.value(0), QByteArray("P6"));
        const qsizetype start = header.value(0).size() + header.value(1).size() + header.value(2).size() + 3;
        int coloured = 0;
        for (qsizetype i = start; i + 2 < ppm.size(); i += 3) {
            const int r = quint8(ppm[i]), g = quint8(ppm[i + 1]), b = quint8(ppm[i + 2]);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 60)
                ++coloured;
        }
        return coloured;
    };
    EXPECT_EQ(colouredPixels(QStringLiteral("No emoji here.")), 0);
    EXPECT_GT(colouredPixels(QString::fromUtf8("Great work 👍🏽 and 🎉")), 40);
}

// Same input, same bytes; the document says what it is and who made it.
TEST_F(PdfDocumentTest, theDocumentIsTheSameEveryTimeAndCarriesItsTitle)
{
    const Transcription t = transcription({segment(0, -250, QStringLiteral("before the start")),
                                           segment(1, 100, QString::fromUtf8("Grüße, 日本語, हिन्दी")),
                                           segment(2, 200, QString::fromUtf8("bell\a and\0 null", 15))});
    const std::optional<QByteArray> first = ExportController().pdfData(t, QStringLiteral("Q&A <final>"));
    const std::optional<QByteArray> second = ExportController().pdfData(t, QStringLiteral("Q&A <final>"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first->contains("/CreationDate"));

    const QString pdf = dir.filePath(QStringLiteral("same.pdf"));
    TestSupport::writeFile(pdf, *first);
    EXPECT_EQ(info(pdf, QStringLiteral("Title")), QStringLiteral("Q&A <final>"));
    EXPECT_EQ(info(pdf, QStringLiteral("Creator")), QStringLiteral("Parlune"));
    // A time before the recording reads as its start; control characters are no text.
    EXPECT_TRUE(text(pdf).contains(QStringLiteral("00:00:00 before the start"))) << qPrintable(text(pdf));
    EXPECT_TRUE(text(pdf).contains(QStringLiteral("00:00:02 bell and null"))) << qPrintable(text(pdf));
}

TEST(PdfDocumentWriteTest, anOutputThatCannotBeWrittenIsAnError)
{
    const QList<PdfParagraph> paragraphs = {{QStringLiteral("00:00:00"), QStringLiteral("text")}};
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_TRUE(PdfDocument::write(QStringLiteral("T"), paragraphs, &readOnly).has_value());
    EXPECT_TRUE(PdfDocument::write(QStringLiteral("T"), paragraphs, nullptr).has_value());

    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        QFile full(QStringLiteral("/dev/full"));
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        EXPECT_TRUE(PdfDocument::write(QStringLiteral("T"), paragraphs, &full).has_value());
    }
}

// Paragraphs laid out by threads ahead of the pages give the document one
// thread makes, byte for byte: batches cut through every kind of paragraph
// (scripts, emoji, line feeds, lines that wrap), and the last batch is short.
TEST(PdfDocumentWriteTest, layoutThreadsGiveTheSameBytes)
{
    const QStringList texts = {
        QString::fromUtf8("Grüße, 日本語, हिन्दी"),
        QString::fromUtf8("مرحبا بالعالم"),
        QString::fromUtf8("สวัสดี and 👍🏽 🎉"),
        QStringLiteral("alpha one\nbeta two\r\ngamma three\n"),
        QStringLiteral("a sentence long enough to wrap onto a second line of the page, ").repeated(3),
        QStringLiteral("short")};
    QList<PdfParagraph> paragraphs;
    for (int i = 0; i < 1100; ++i)
        paragraphs.append({timestampText(std::int64_t(i) * 300), texts.at(i % texts.size())});
    const auto bytes = [&](int threads) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_FALSE(PdfDocument::write(QStringLiteral("Threads"), paragraphs, &buffer, threads).has_value());
        return data;
    };
    const QByteArray oneThread = bytes(0);
    ASSERT_TRUE(oneThread.startsWith("%PDF-"));
    for (const int threads : {1, 2, 3, 7})
        EXPECT_EQ(bytes(threads), oneThread) << threads << " threads";
}
