#include "FileWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <csignal>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    // Closes now, so that a failing close (a late write error on some file
    // systems) is seen; returns errno or 0.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

QString reasonFor(int error)
{
    return qt_error_string(error);
}

// A file being written is named for its process: ".parlune-PID-RANDOM.part".
constexpr char partPrefix[] = ".parlune-";
constexpr char partSuffix[] = ".part";

// The process that wrote a part file, if its name says.
std::optional<pid_t> writerOf(const QByteArray &name)
{
    if (!name.startsWith(partPrefix) || !name.endsWith(partSuffix))
        return std::nullopt;
    const QByteArray middle = name.mid(qsizetype(sizeof partPrefix - 1));
    const qsizetype dash = middle.indexOf('-');
    bool ok = false;
    const long pid = dash > 0 ? middle.left(dash).toLong(&ok) : 0;
    return ok && pid > 0 ? std::optional<pid_t>(pid_t(pid)) : std::nullopt;
}

// Removes the part files of the folder whose writer is gone (killed while it
// wrote): otherwise they stay for good. Once per folder (by its path, since a
// folder made anew may get an earlier one's inode) and process: a batch
// writes thousands of files into one folder.
void removeStaleParts(int folderFd)
{
    char location[PATH_MAX + 1];
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(folderFd)).c_str(), location, sizeof location - 1);
    if (length <= 0)
        return;
    static std::mutex mutex;
    static std::set<std::string> cleaned;
    {
        std::lock_guard lock(mutex);
        if (!cleaned.insert(std::string(location, size_t(length))).second)
            return;
    }
    const int listFd = ::dup(folderFd);
    DIR *entries = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!entries) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        const std::optional<pid_t> writer = writerOf(name);
        if (!writer || *writer == ::getpid() || ::kill(*writer, 0) == 0 || errno != ESRCH)
            continue;
        struct stat part = {};
        if (::fstatat(folderFd, name.constData(), &part, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(part.st_mode)
            && part.st_uid == ::geteuid())
            ::unlinkat(folderFd, name.constData(), 0);
    }
    ::closedir(entries);
}

// A new file with a short name of its own in the folder, so that a target
// whose name is as long as the file system allows still gets one.
int createTemporary(int folderFd, FileWriter::Access access, QByteArray *name)
{
    removeStaleParts(folderFd);
    const mode_t mode = access == FileWriter::Access::private_ ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = partPrefix + QByteArray::number(::getpid()) + '-'
                + QByteArray::number(QRandomGenerator::global()->generate(), 16) + partSuffix;
        const int fd =
            ::openat(folderFd, name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// errno of the first failure, or 0 once every byte is written.
int writeAll(int fd, const QByteArray &content)
{
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        data += written;
        left -= written;
    }
    return 0;
}

// errno of why the content could not replace `name`, or 0.
int replace(int folderFd, const QByteArray &name, const QByteArray &content, FileWriter::Access access, QString *reason)
{
    struct stat earlier = {};
    const bool exists = ::fstatat(folderFd, name.constData(), &earlier, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(earlier.st_mode)) {
        *reason = QCoreApplication::translate("FileWriter", "it is a symbolic link");
        return -1;
    }
    if (exists && !S_ISREG(earlier.st_mode)) {
        *reason = QCoreApplication::translate("FileWriter", "it is not a regular file");
        return -1;
    }
    QByteArray temporary;
    Descriptor file(createTemporary(folderFd, access, &temporary));
    if (file.get() < 0)
        return errno;
    int error = 0;
    if (exists && access == FileWriter::Access::shared && ::fchmod(file.get(), earlier.st_mode & 07777) != 0)
        error = errno;
    if (error == 0)
        error = writeAll(file.get(), content);
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    const int closeError = file.close();
    if (error == 0)
        error = closeError;
    if (error == 0 && ::renameat(folderFd, temporary.constData(), folderFd, name.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(folderFd, temporary.constData(), 0);
        return error;
    }
    // The rename itself reaches the disk with the folder's own entry.
    ::fsync(folderFd);
    return 0;
}

} // namespace

namespace FileWriter {

QString failureText(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("ExportFile", "Could not write “%1”: %2").arg(path, reason);
}

int maximumNameLength(const QString &folder)
{
    const long length = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return length > 0 && length < INT_MAX ? int(length) : NAME_MAX;
}

std::optional<QString> write(const QString &path, const QByteArray &content, Access access)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty() || name == "." || name == "..")
        return failureText(path, QCoreApplication::translate("FileWriter", "it is not a file name"));
    if (name.size() > maximumNameLength(folder))
        return failureText(path, reasonFor(ENAMETOOLONG));
    Descriptor folderFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0)
        return failureText(path, reasonFor(errno));
    QString reason;
    if (const int error = replace(folderFd.get(), name, content, access, &reason); error != 0)
        return failureText(path, error > 0 ? reasonFor(error) : reason);
    return std::nullopt;
}

std::optional<QString> folderProblem(const QString &folder)
{
    Descriptor folderFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0)
        return reasonFor(errno);
    // Permissions alone do not tell: a read-only mount or an access control
    // list says no only when a file is made.
    QByteArray probe;
    Descriptor file(createTemporary(folderFd.get(), Access::private_, &probe));
    if (file.get() < 0)
        return reasonFor(errno);
    ::unlinkat(folderFd.get(), probe.constData(), 0);
    return std::nullopt;
}

} // namespace FileWriter
