#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How search reads text, the same way for what is stored and for what is
// typed: words at ICU's word boundaries, case-folded, Latin, Greek and Arabic
// letters without their accents or vowel marks; inside a word, every run of
// letters, marks and digits is a token, and Chinese and Japanese characters
// are a token each, since those scripts write no spaces between words.
//
// The library's full-text index holds the tokens (SQLite's "ascii" tokenizer
// then only splits at the spaces between them), so the index and the
// matching below never disagree.
namespace SearchText {

struct Token {
    QString folded;
    // Where the token's characters lie in the original text.
    qsizetype start = 0;
    qsizetype length = 0;
    // Which word of the text it belongs to.
    int word = 0;
};

QList<Token> tokens(const QString &text);
// The tokens, separated by single spaces: the indexed form.
QString indexForm(const QString &text);

// What was typed: every term must be found. A term is one typed word: its
// tokens must follow each other (the characters of a Chinese word, the parts
// of "U.S."), the last one as the start of a word.
struct Query {
    QList<QStringList> terms;

    bool isEmpty() const { return terms.isEmpty(); }
    // The query for SQLite FTS5's MATCH; every token is quoted, so nothing
    // typed is read as FTS syntax.
    QString ftsExpression() const;
};

Query parse(const QString &typed);

// Where each term first matches, in the text's own positions; empty unless
// every term does.
struct Match {
    qsizetype start = 0;
    qsizetype length = 0;
};
QList<Match> find(const QString &text, const Query &query);
// Whether the text holds any of the terms (a segment the hit can open at).
bool containsAnyTerm(const QString &text, const Query &query);

// The stretch of `text` around its first match, at most about `width`
// characters, as escaped rich text with every match in bold.
QString snippet(const QString &text, const Query &query, qsizetype width = 90);

} // namespace SearchText
