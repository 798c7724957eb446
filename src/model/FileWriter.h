#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The one way a finished output reaches the disk. The content goes to a new
// file beside the target, is flushed to the disk and only then renamed over
// the target: a full disk, a size limit or a failed flush leaves the earlier
// file byte for byte as it was, and the new file is never seen half written.
// The new file is named for its process (".parlune-PID-RANDOM.part"): one
// left by a process that was killed while it wrote is removed the next time
// a file is written in that folder.
namespace FileWriter {

enum class Access {
    shared, // as the user's other files: 0666 less the umask, or the earlier file's mode
    private_ // readable by this user only (0600)
};

// Writes `content` to `path`. A target that is a symbolic link, a folder or
// anything but a regular file is refused rather than followed or replaced.
// Returns "Could not write “PATH”: reason" when nothing was written.
std::optional<QString> write(const QString &path, const QByteArray &content, Access access = Access::shared);

// Why no file could be created in `folder` (it is missing, read-only or not
// a folder), or nothing when one can.
std::optional<QString> folderProblem(const QString &folder);

// The longest file name the folder's file system takes, in bytes.
int maximumNameLength(const QString &folder);

// The message for a file that could not be written.
QString failureText(const QString &path, const QString &reason);

} // namespace FileWriter
