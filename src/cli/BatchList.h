#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The inputs of a batch: file names given as arguments and in lists, and the
// share of them one of several workers takes.
namespace BatchList {

// Worker `index` of `count`, counted from 1.
struct Shard {
    int index = 1;
    int count = 1;

    friend bool operator==(const Shard &, const Shard &) = default;
};

// "I/N" with 1 <= I <= N; nullopt for anything else.
std::optional<Shard> parseShard(const QString &text);

// A list's file names, one a line, as bytes: a line ends with "\n" (a "\r"
// before it is dropped, for lists written on Windows); empty lines are
// skipped; nothing else is trimmed, since names may begin or end with spaces.
QList<QByteArray> lines(const QByteArray &list);

// The most a list may hold, in bytes and in names: a list from a pipe that
// never ends (/dev/zero) stops there with a message.
constexpr qint64 maximumListBytes = 256 << 20;
constexpr qsizetype maximumListNames = 1'000'000;
// A name longer than this (the system's PATH_MAX, with its terminating zero) names no file.
constexpr qsizetype maximumNameBytes = 4095;

// The names of a list as lines() reads them, after a UTF-8 byte-order mark at
// its start (which editors on Windows write); nullopt, with the reason in
// `error`, for a list of more than maximumListNames names, a line longer
// than a path can be, or a NUL byte (which no name can hold, and after which
// the system would read another name than the list's).
std::optional<QList<QByteArray>> names(const QByteArray &list, QString *error);

// The inputs at positions I, I+N, I+2N, … (from 1) of the whole list, so
// that N workers given the same list take every input exactly once.
template<typename T> QList<T> select(const QList<T> &all, const Shard &shard)
{
    QList<T> taken;
    for (qsizetype i = shard.index - 1; i < all.size(); i += shard.count)
        taken.append(all[i]);
    return taken;
}

} // namespace BatchList
