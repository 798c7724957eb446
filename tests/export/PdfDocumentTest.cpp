#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextLayout>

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
    int page = 0;  // from 1
    QRectF box;
    QString text;
};

// Compatibility forms back to plain letters (Arabic presentation forms, CJK
// radicals the fonts share glyphs with), without pdftotext's own direction marks.
QString comparable(const QString &text)
{
    QString result = text.normalized(QString::NormalizationForm_KC);
    result.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}]")));
    return result;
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
        static const QRegularExpression pageOrWord(
            QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        QList<Word> result;
        int page = 0;
        for (const QRegularExpressionMatch &m : pageOrWord.globalMatch(html)) {
            if (m.captured(1).isEmpty()) {
                ++page;
                continue;
            }
            QString word = m.captured(5);
            word.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
            word.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&apos;"), QLatin1String("'"));
            word.replace(QLatin1String("&amp;"), QLatin1String("&"));
            result.append({page, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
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
            if (w.page == anchor.page && w.box.center().y() > anchor.box.top() && w.box.center().y() < anchor.box.bottom())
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
    const QString pdf = render(transcription({segment(0, 0, QStringLiteral("First")), segment(1, 250, QStringLiteral("Second"))}),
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
        const char *firstLetter;  // drawn rightmost
        const char *lastCharacter;  // drawn next to the time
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
        EXPECT_EQ(comparable(line[1].text), QString::fromUtf8(c.lastCharacter)) << c.text;
        EXPECT_EQ(comparable(line.last().text), QString::fromUtf8(c.firstLetter)) << c.text;
    }
}

TEST_F(PdfDocumentTest, everyScriptRendersWithRealGlyphs)
{
    // What must come back out of the text layer. Qt's PDF writer maps glyphs
    // to text through the fonts' character maps only, so a conjunct such as
    // क्ष or a repositioned Thai tone mark, having no code of its own, is left
    // out of the text layer; those words are drawn but not checked here.
    const struct {
        const char *text;
        QStringList extractable;
    } samples[] = {
        {"The quick brown fox jumps over the lazy dog.", {QStringLiteral("The quick brown fox jumps over the lazy dog.")}},
        {"Η γρήγορη καφέ αλεπού πηδά πάνω από τον σκύλο.", {QStringLiteral("Η γρήγορη καφέ αλεπού πηδά πάνω από τον σκύλο.")}},
        {"Съешь же ещё этих мягких французских булок.", {QStringLiteral("Съешь же ещё этих мягких французских булок.")}},
        {"مرحبا بكم في هذا الاختبار، كيف حالك اليوم؟",
         {QStringLiteral("مرحبا"), QStringLiteral("الاختبار"), QStringLiteral("حالك"), QStringLiteral("اليوم")}},
        {"שלום לכולם, זהו מבחן קצר.", {QStringLiteral("שלום"), QStringLiteral("לכולם"), QStringLiteral("מבחן")}},
        {"यह एक छोटा सा परीक्षण वाक्य है।", {QStringLiteral("यह एक छोटा सा")}},
        {"ประโยคทดสอบภาษาไทย นี่คือ", {QStringLiteral("ประโยคทดสอบภาษาไทย")}},
        {"这是一个中文测试句子。", {QStringLiteral("这是一个中文测试句子。")}},
        {"これは日本語のテスト文です。カタカナも。", {QStringLiteral("これは日本語のテスト文です。カタカナも。")}},
        {"이것은 한국어 테스트 문장입니다.", {QStringLiteral("이것은 한국어 테스트 문장입니다.")}},
    };

    // Qt's own fallback must find a font with a real glyph for every letter.
    QFont font;
    font.setFamilies(PdfDocument::fontFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(11);
    QStringList families;
    for (const auto &sample : samples) {
        QTextLayout layout(QString::fromUtf8(sample.text), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QList<quint32> glyphs = run.glyphIndexes();
            EXPECT_FALSE(glyphs.contains(0u)) << sample.text << " in " << qPrintable(run.rawFont().familyName());
            if (!families.contains(run.rawFont().familyName()))
                families.append(run.rawFont().familyName());
        }
    }

    QList<Segment> segments;
    for (int i = 0; i < 2000; ++i)
        segments.append(segment(i, i * 300, QString::fromUtf8(samples[i % std::size(samples)].text)));
    const QString pdf = render(transcription(segments), QStringLiteral("Scripts"));

    // Those same fonts, embedded.
    QStringList embedded;
    for (const QString &row : run(QStringLiteral("pdffonts"), {pdf}).split(u'\n', Qt::SkipEmptyParts).mid(2)) {
        const QStringList columns = row.split(u' ', Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 5) << qPrintable(row);
        EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << "not embedded: " << qPrintable(row);
        embedded.append(columns.first().section(u'+', -1).toLower());
    }
    for (const QString &family : families) {
        const QString name = QString(family).remove(u' ').toLower();
        EXPECT_TRUE(std::any_of(embedded.begin(), embedded.end(), [&](const QString &e) { return e.startsWith(name); }))
            << qPrintable(family) << " not among " << qPrintable(embedded.join(u' '));
    }
    for (const char *script : {"cjk", "devanagari", "thai"}) {
        EXPECT_TRUE(std::any_of(embedded.begin(), embedded.end(), [&](const QString &e) { return e.contains(QLatin1String(script)); }))
            << script << " not among " << qPrintable(embedded.join(u' '));
    }

    const QString extracted = comparable(text(pdf));
    for (const auto &sample : samples) {
        for (const QString &part : sample.extractable)
            EXPECT_TRUE(extracted.contains(part)) << qPrintable(part);
    }

    // For a look by eye: no boxes in place of letters.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                     pdf, dir.filePath(QStringLiteral("page"))});
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("page.png"))).size(), 1000);
}

TEST(PdfDocumentWriteTest, anOutputThatCannotBeWrittenIsAnError)
{
    const Transcription t = transcription({segment(0, 0, QStringLiteral("text"))});
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_TRUE(PdfDocument::write(t, QStringLiteral("T"), &readOnly).has_value());

    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        QFile full(QStringLiteral("/dev/full"));
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        EXPECT_TRUE(PdfDocument::write(t, QStringLiteral("T"), &full).has_value());
    }
}
