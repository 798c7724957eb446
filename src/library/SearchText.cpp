/*
 * Cuts text into folded tokens and matches typed words against them, so that case, optional
 * accents and punctuation do not matter. Everything starts at tokens(): ICU finds the words,
 * addWord splits them into runs and foldedTokens folds each run, while the offsets keep pointing
 * into the original text. indexForm and parse both build on it, so stored and typed text are cut
 * by the same rules. ftsExpression phrases the terms for the full-text index; find,
 * containsAnyTerm and snippet apply one prefix rule directly to a text.
 */
#include "SearchText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <memory>

namespace SearchText {

namespace {

// One per thread: making a break iterator reads ICU's rules and dictionaries.
// Null where ICU's data lacks them.
icu::BreakIterator *wordBreaks()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

// Letters, marks and numbers make tokens and everything else separates them: "C++" leaves just
// "c".
bool isTokenCharacter(UChar32 c)
{
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Scripts written without spaces between words, whose characters are tokens each.
bool isTokenOnItsOwn(UChar32 c)
{
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA;
}

// Scripts whose marks are accents or optional vowel signs, left out so that
// "Muller" finds "Müller"; elsewhere (Devanagari, Cyrillic's й) marks are
// part of the letter.
bool marksAreOptional(UScriptCode script)
{
    return script == USCRIPT_LATIN || script == USCRIPT_GREEK || script == USCRIPT_ARABIC || script == USCRIPT_HEBREW;
}

QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Case-folds and decomposes the run, drops non-spacing marks by the script of the character before
// them, and composes the rest again: "Müller" becomes "muller", while "й" is split and put back
// together. A failing ICU step falls back to lower-casing.
QString fold(QStringView run)
{
    const bool ascii = std::all_of(run.begin(), run.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return run.toString().toLower();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *caseFold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    const icu::Normalizer2 *decompose = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2 *compose = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return run.toString().toLower();
    const icu::UnicodeString source(false, reinterpret_cast<const UChar *>(run.utf16()), int32_t(run.size()));
    const icu::UnicodeString decomposed = decompose->normalize(caseFold->normalize(source, status), status);
    icu::UnicodeString kept;
    // A mark with no character before it counts as common script and is kept.
    UScriptCode base = USCRIPT_COMMON;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) == U_NON_SPACING_MARK) {
            if (!marksAreOptional(base))
                kept.append(c);
            continue;
        }
        base = uscript_getScript(c, &status);
        kept.append(c);
    }
    const icu::UnicodeString composed = compose->normalize(kept, status);
    return U_FAILURE(status) ? run.toString().toLower() : toQString(composed);
}

// The token characters of a folded run, each stretch of them a token: the
// compatibility forms folding reaches can hold punctuation ("⑴" is "(1)").
QStringList foldedTokens(QStringView run)
{
    QStringList pieces;
    QString piece;
    for (const char32_t c : fold(run).toUcs4()) {
        if (isTokenCharacter(UChar32(c))) {
            piece += QString::fromUcs4(&c, 1);
        } else if (!piece.isEmpty()) {
            pieces.append(std::exchange(piece, QString()));
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

// The tokens of the word [start, end) of `text`.
void addWord(const QString &text, qsizetype start, qsizetype end, int word, QList<Token> &out)
{
    // -1 while no run is open. Every token folded from a run gets the whole run's range, because
    // folding can change lengths: "½" gives "1" and "2", both pointing at the one character.
    qsizetype runStart = -1;
    const auto endRun = [&](qsizetype at) {
        if (runStart < 0)
            return;
        for (QString &folded : foldedTokens(QStringView(text).mid(runStart, at - runStart)))
            out.append(Token{std::move(folded), runStart, at - runStart, word});
        runStart = -1;
    };
    for (qsizetype i = start; i < end;) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (text[i].isHighSurrogate() && i + 1 < end && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (!isTokenCharacter(UChar32(c))) {
            endRun(i);
        } else if (isTokenOnItsOwn(UChar32(c))) {
            // Closes the run before this character and makes it a run of its own, so a search can
            // start at any character inside a longer word.
            endRun(i);
            runStart = i;
            endRun(i + width);
        } else if (runStart < 0) {
            runStart = i;
        }
        i += width;
    }
    endRun(end);
}

} // namespace

QList<Token> tokens(const QString &text)
{
    QList<Token> out;
    if (text.isEmpty())
        return out;
    // Tokens cut from one word share its number: "don't" gives "don" and "t", both word 0. parse
    // relies on this to keep them in one term.
    int word = 0;
    icu::BreakIterator *breaks = wordBreaks();
    if (!breaks) {
        // Without ICU's rules: words between white space.
        qsizetype start = -1;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const bool space = i == text.size() || text[i].isSpace();
            if (!space && start < 0)
                start = i;
            if (space && start >= 0) {
                addWord(text, start, i, word++, out);
                start = -1;
            }
        }
        return out;
    }
    // Wraps the QString's buffer without copying, so break positions are QString indexes and text
    // must stay alive while the iterator uses it.
    const icu::UnicodeString source(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    breaks->setText(source);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        if (breaks->getRuleStatus() >= UBRK_WORD_NONE_LIMIT)
            addWord(text, start, end, word++, out);
    }
    // The iterator held the text without a copy.
    breaks->setText(icu::UnicodeString());
    return out;
}

// Joins the folded tokens with single spaces, so "Don't stop" becomes "don t stop"; text without
// tokens gives an empty string.
QString indexForm(const QString &text)
{
    QString form;
    for (const Token &token : tokens(text)) {
        if (!form.isEmpty())
            form += u' ';
        form += token.folded;
    }
    return form;
}

// Consecutive tokens with the same word number become one term: "don't stop" gives ("don", "t")
// and ("stop"). Starting from -1, which no word has, makes the first token open a term before
// last() is called.
Query parse(const QString &typed)
{
    Query query;
    int word = -1;
    for (const Token &token : tokens(typed)) {
        if (token.word != word) {
            query.terms.append(QStringList());
            word = token.word;
        }
        query.terms.last().append(token.folded);
    }
    return query;
}

// Each term becomes a quoted phrase with a star for prefix matching, joined by AND: "don't stop"
// gives "don t" * AND "stop" *.
QString Query::ftsExpression() const
{
    QStringList parts;
    for (const QStringList &term : terms) {
        // Tokens hold no quote; doubled, one would still be text, never syntax.
        QString phrase = term.join(u' ');
        phrase.replace(u'"', QStringLiteral("\"\""));
        parts.append(u'"' + phrase + QStringLiteral("\" *"));
    }
    return parts.join(QStringLiteral(" AND "));
}

namespace {

// All tokens but the last must be equal; of the last a prefix is enough, so "mul" matches
// "Müller". A term must not be empty, which parse ensures.
bool matchesAt(const QList<Token> &text, qsizetype at, const QStringList &term)
{
    if (at + term.size() > text.size())
        return false;
    for (qsizetype j = 0; j + 1 < term.size(); ++j) {
        if (text[at + j].folded != term[j])
            return false;
    }
    return text[at + term.size() - 1].folded.startsWith(term.last());
}

// The range covers the original text from the first token to the end of the last, punctuation
// between included: for "don't" at 0, 4 + 1 - 0 = 5. A prefix match covers the whole last token.
Match matchOf(const QList<Token> &text, qsizetype at, const QStringList &term)
{
    const Token &first = text[at];
    const Token &last = text[at + term.size() - 1];
    return Match{first.start, last.start + last.length - first.start};
}

// Every match of every term, in text order.
QList<Match> allMatches(const QList<Token> &text, const Query &query)
{
    QList<Match> matches;
    for (qsizetype at = 0; at < text.size(); ++at) {
        for (const QStringList &term : query.terms) {
            if (matchesAt(text, at, term)) {
                matches.append(matchOf(text, at, term));
                break;
            }
        }
    }
    return matches;
}

} // namespace

// Gives one match per term, its first, in the order of the query and not of the text; a single
// missing term makes the result empty.
QList<Match> find(const QString &text, const Query &query)
{
    if (query.isEmpty())
        return {};
    const QList<Token> words = tokens(text);
    QList<Match> found;
    for (const QStringList &term : query.terms) {
        qsizetype at = 0;
        while (at < words.size() && !matchesAt(words, at, term))
            ++at;
        if (at == words.size())
            return {};
        found.append(matchOf(words, at, term));
    }
    return found;
}

bool containsAnyTerm(const QString &text, const Query &query)
{
    const QList<Token> words = tokens(text);
    for (qsizetype at = 0; at < words.size(); ++at) {
        for (const QStringList &term : query.terms) {
            if (matchesAt(words, at, term))
                return true;
        }
    }
    return false;
}

namespace {

// The start of the word `at` is in, when it starts within `slack` characters
// before; else `at` itself.
qsizetype wordStart(const QString &text, qsizetype at, qsizetype slack)
{
    // With "hello world", at 8 and slack 3, this steps back to 6, the "w"; with slack 1 it gives
    // up and returns 8.
    for (qsizetype i = at; i >= 0 && at - i <= slack; --i) {
        if (i == 0)
            return 0;
        if (text[i - 1].isSpace())
            return i;
    }
    return at;
}

} // namespace

QString snippet(const QString &text, const Query &query, qsizetype width)
{
    QString flat = text;
    flat.replace(u'\n', u' ');
    flat.replace(u'\r', u' ');
    const QList<Match> matches = allMatches(tokens(flat), query);
    const qsizetype focus = matches.isEmpty() ? 0 : matches.first().start;
    // Places the first match about a third into the window: with width 90 and a match at 200, from
    // starts at 170 and moves back at most 15 to a word start.
    qsizetype from = focus <= width / 3 ? 0 : wordStart(flat, focus - width / 3, width / 6);
    qsizetype to = std::min(flat.size(), from + width);
    // The end also moves back to a word start, but stays past the first character of the focus.
    if (to < flat.size())
        to = std::max(focus + 1, wordStart(flat, to, width / 6));
    // Scripts without spaces are cut anywhere: never inside a character.
    if (from > 0 && from < flat.size() && flat[from].isLowSurrogate())
        --from;
    if (to < flat.size() && flat[to].isLowSurrogate())
        ++to;
    while (from < to && flat[from].isSpace())
        ++from;
    const bool cutBefore = !QStringView(flat).left(from).trimmed().isEmpty();
    QString html = cutBefore ? QStringLiteral("…") : QString();
    qsizetype at = from;
    for (const Match &match : matches) {
        // Matches overlapping one already written, or not wholly inside the window, get no bold of
        // their own.
        if (match.start < at || match.start + match.length > to)
            continue;
        // Each piece is escaped by itself, so the bold tags are the only markup in the result.
        html += flat.mid(at, match.start - at).toHtmlEscaped() + QStringLiteral("<b>")
                + flat.mid(match.start, match.length).toHtmlEscaped() + QStringLiteral("</b>");
        at = match.start + match.length;
    }
    QString rest = flat.mid(at, to - at);
    while (!rest.isEmpty() && rest.back().isSpace())
        rest.chop(1);
    html += rest.toHtmlEscaped();
    if (to < flat.size())
        html += QStringLiteral("…");
    return html;
}

} // namespace SearchText
