#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// File paths as the system gives them: bytes, which need not be UTF-8 (old
// archives and USB sticks hold Latin-1 names). Qt reads names as UTF-8 and puts
// replacement characters where the bytes were, after which the file cannot be
// found again; a file URL can carry the bytes percent-encoded, and these turn
// one into the other without loss.
namespace NativePath {

// The bytes of a local file URL's path; empty for any other URL. A URL that
// Qt made from a name it could not read (a file dialog's, a drop's) has
// replacement characters where the bytes were: each such part of the path is
// matched back to the one entry of its folder that reads the same.
QByteArray fromUrl(const QUrl &url);
// A file URL carrying the bytes of a path (relative ones taken from the working folder).
QUrl toUrl(const QByteArray &path);

// Relative paths are taken from the working folder, whose name may be bytes too.
QByteArray absolute(const QByteArray &path);
// The path as people read it: bytes that are not UTF-8 show as replacement characters.
QString display(const QByteArray &path);
// Whether the path names anything, or a regular file (both after following links).
bool exists(const QByteArray &path);
bool isFile(const QByteArray &path);

// The program arguments behind `parsed`, the arguments an option parser kept
// from QCoreApplication::arguments() (which Qt decoded from argv, losing
// bytes), as the bytes the system passed. They are matched in order against
// argv[1..argc).
QList<QByteArray> arguments(int argc, const char *const *argv, const QStringList &parsed);
// A program argument naming a file, as a URL: a path (relative ones from the
// working folder), or a URL written out ("file:///…", percent-encoded).
QUrl urlFromArgument(const QByteArray &argument);

} // namespace NativePath
