#include "TextFinder.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

// Each character folded alone, so a folded string's positions are the
// original's wherever both characters take the same number of UTF-16 units,
// which simple folding keeps for every character but a few historic ones;
// `places` maps back where it does not.
QString folded(const QString &text, std::vector<qsizetype> *places = nullptr)
{
    QString result;
    result.reserve(text.size());
    if (places) {
        places->clear();
        places->reserve(size_t(text.size()) + 1);
    }
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        const char32_t folding = char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
        const qsizetype before = result.size();
        if (QChar::requiresSurrogates(folding)) {
            result.append(QChar(QChar::highSurrogate(folding)));
            result.append(QChar(QChar::lowSurrogate(folding)));
        } else {
            result.append(QChar(char16_t(folding)));
        }
        if (places) {
            for (qsizetype unit = before; unit < result.size(); ++unit)
                places->push_back(i);
        }
        i += width;
    }
    if (places)
        places->push_back(text.size());
    return result;
}

} // namespace

struct TextFinder::WordBreaks {
    std::unique_ptr<icu::BreakIterator> iterator;
    QString text;
    // The iterator refers to this object, which aliases `text`.
    icu::UnicodeString source;
};

TextFinder::TextFinder(const QString &pattern, Options options)
    : m_pattern(pattern),
      m_foldedPattern(options.matchCase ? pattern : folded(pattern)),
      m_options(options)
{
    if (m_options.wholeWords) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator(
            icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_SUCCESS(status) && iterator)
            m_words.reset(new WordBreaks{std::move(iterator), QString(), icu::UnicodeString()});
    }
}

TextFinder::~TextFinder() = default;

bool TextFinder::isWordBoundary(const QString &text, qsizetype position) const
{
    if (!m_words)
        return true;
    WordBreaks &words = *m_words;
    if (!words.text.isSharedWith(text)) {
        words.text = text;
        words.source.setTo(false, reinterpret_cast<const UChar *>(words.text.utf16()), int32_t(words.text.size()));
        words.iterator->setText(words.source);
    }
    return words.iterator->isBoundary(int32_t(position));
}

QList<TextFinder::Range> TextFinder::find(const QString &text) const
{
    QList<Range> ranges;
    if (m_pattern.isEmpty() || text.size() < m_pattern.size())
        return ranges;
    std::vector<qsizetype> places;
    const QString haystack = m_options.matchCase ? text : folded(text, &places);
    const auto original = [&](qsizetype at) { return places.empty() ? at : places[size_t(at)]; };
    qsizetype from = 0;
    while (true) {
        const qsizetype at = haystack.indexOf(m_foldedPattern, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        const qsizetype start = original(at);
        const qsizetype end = original(at + m_foldedPattern.size());
        if (!m_options.wholeWords || (isWordBoundary(text, start) && isWordBoundary(text, end))) {
            ranges.append({start, end - start});
            from = at + m_foldedPattern.size();
        } else {
            from = at + 1;
        }
    }
    return ranges;
}

QList<TextFinder::Match> TextFinder::find(const Transcription &transcription) const
{
    QList<Match> matches;
    if (m_pattern.isEmpty())
        return matches;
    for (const Segment &segment : transcription.segments) {
        const QString text = trimmedText(segment.text);
        for (const Range &range : find(text))
            matches.append({segment.id, range.start, range.length});
    }
    return matches;
}
