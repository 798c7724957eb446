#include "NativePath.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

// U+FFFD, as UTF-8: what Qt leaves where a name's bytes were not UTF-8.
const QByteArray kReplacement = QByteArrayLiteral("\xef\xbf\xbd");

bool exists(const QByteArray &path)
{
    struct stat attributes {};
    return ::lstat(path.constData(), &attributes) == 0;
}

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

// The one entry of `folder` that Qt reads as `lossyName`; empty when none or
// several do (two names that differ only in unreadable bytes cannot be told apart).
QByteArray entryReadAs(const QByteArray &folder, const QByteArray &lossyName)
{
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.isEmpty() ? "/" : folder.constData()));
    if (!dir)
        return {};
    const QString wanted = QFile::decodeName(lossyName);
    QByteArray found;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (QFile::decodeName(name) != wanted)
            continue;
        if (!found.isEmpty())
            return {};
        found = name;
    }
    return found;
}

QByteArray resolveLossy(const QByteArray &path)
{
    QByteArray resolved;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty())
            continue;
        QByteArray next = resolved + '/' + part;
        if (!exists(next) && part.contains(kReplacement)) {
            const QByteArray entry = entryReadAs(resolved, part);
            if (entry.isEmpty())
                return path;
            next = resolved + '/' + entry;
        }
        resolved = std::move(next);
    }
    return resolved;
}

} // namespace

namespace NativePath {

QByteArray fromUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.isEmpty() || exists(path) || !path.contains(kReplacement))
        return path;
    return resolveLossy(path);
}

QUrl toUrl(const QByteArray &path)
{
    // A relative path would be read as the URL's host.
    return QUrl::fromEncoded("file://" + absolute(path).toPercentEncoding("/"));
}

QByteArray absolute(const QByteArray &path)
{
    if (path.startsWith('/'))
        return path;
    QByteArray folder(4096, Qt::Uninitialized);
    while (!::getcwd(folder.data(), size_t(folder.size()))) {
        if (errno != ERANGE)
            return path;
        folder.resize(folder.size() * 2);
    }
    folder.truncate(qsizetype(qstrlen(folder.constData())));
    if (!folder.endsWith('/'))
        folder += '/';
    return path.startsWith("./") ? folder + path.mid(2) : folder + path;
}

QString display(const QByteArray &path)
{
    return QFile::decodeName(path);
}

bool exists(const QByteArray &path)
{
    struct stat attributes {};
    return ::stat(path.constData(), &attributes) == 0;
}

bool isFile(const QByteArray &path)
{
    struct stat attributes {};
    return ::stat(path.constData(), &attributes) == 0 && S_ISREG(attributes.st_mode);
}

QList<QByteArray> arguments(int argc, const char *const *argv, const QStringList &parsed)
{
    QList<QByteArray> result;
    int next = 1;
    for (const QString &argument : parsed) {
        QByteArray bytes = QFile::encodeName(argument);
        for (int i = next; i < argc; ++i) {
            if (QFile::decodeName(argv[i]) == argument) {
                bytes = argv[i];
                next = i + 1;
                break;
            }
        }
        result.append(bytes);
    }
    return result;
}

QUrl urlFromArgument(const QByteArray &argument)
{
    const qsizetype colon = argument.indexOf("://");
    const QByteArray scheme = argument.left(std::max<qsizetype>(colon, 0));
    const bool isUrl = colon > 0 && std::all_of(scheme.begin(), scheme.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                       });
    return isUrl ? QUrl::fromEncoded(argument) : toUrl(absolute(argument));
}

} // namespace NativePath
