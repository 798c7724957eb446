/*
 * Settles the base name of each input's output files and refuses arrangements that would lose
 * data, before any output is written. make() first prepares the folder, then works out how many
 * bytes a base name may take, records which files the inputs are, and finally checks the inputs
 * one by one. The first problem ends the run, so a plan exists only when every input passed. Names
 * are compared in two ways: by device and inode against input files, and by case-folded text
 * against other outputs.
 */
#include "OutputPlan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

#include "model/FileWriter.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("OutputPlan", text);
}

// The most bytes a format adds to the base name (".paragraph.txt" and the like).
int longestSuffixBytes(const OutputFormats &formats)
{
    // An empty base name leaves just the suffix: txt with paragraph gives 4 and 14 bytes, so 14.
    int longest = 0;
    for (const QString &format : formats.names())
        longest = std::max(longest, int(QFile::encodeName(OutputFormats::fileName(format, QString())).size()));
    return longest;
}

// Both numbers are needed, since an inode number is unique only within its device. `shown` is
// filled in for inputs and stays empty for an output being looked up.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    QString shown;
};

std::optional<FileIdentity> identityOf(const QByteArray &path)
{
    struct stat attributes {};
    // stat() follows symbolic links, so a link has its target's identity. Any failure, including a
    // missing file, counts as having no identity.
    if (::stat(path.constData(), &attributes) != 0)
        return std::nullopt;
    return FileIdentity{attributes.st_dev, attributes.st_ino, {}};
}

// The input that `output` is (by device and inode: a link, a relative path
// or another spelling on a case-insensitive folder all lead there), if any.
std::optional<QString> inputAt(const QString &output, const QList<FileIdentity> &inputs)
{
    const std::optional<FileIdentity> identity = identityOf(QFile::encodeName(output));
    // An output that doesn't exist yet can't be an input. One that exists but matches no input is
    // accepted too, so earlier exports may be replaced.
    if (!identity)
        return std::nullopt;
    for (const FileIdentity &input : inputs) {
        if (input.device == identity->device && input.inode == identity->inode)
            return input.shown;
    }
    return std::nullopt;
}

} // namespace

bool OutputPlan::existsAsNamed(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QByteArray name = QFile::encodeName(info.fileName());
    // Reads the folder's own entries because exists() would also accept Talk.srt for talk.srt on a
    // case-insensitive folder. A folder that can't be listed gives false.
    DIR *folder = ::opendir(QFile::encodeName(info.absolutePath()).constData());
    if (!folder)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(folder)) {
        if (name == entry->d_name) {
            found = true;
            // Leaves the loop rather than the function, so that the folder is still closed.
            break;
        }
    }
    ::closedir(folder);
    return found;
}

QString OutputPlan::baseNameFor(const QString &fileName)
{
    // Only the last component counts, whichever separator the name was written with.
    QString name = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot is not an extension: ".talk" stays whole, while "a/talk.final.mp3" gives
    // "talk.final".
    if (dot > 0)
        name.truncate(dot);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return {};
    return name;
}

QString OutputPlan::shortened(const QString &name, int bytes)
{
    if (QFile::encodeName(name).size() <= bytes)
        return name;
    // Code points, so that a cut never splits a character.
    QList<uint> points = name.toUcs4();
    const QString ellipsis = QString(QChar(0x2026));
    QString result;
    // Each round drops the middle code point and rejoins the halves around the ellipsis, itself 3
    // bytes in UTF-8. For "abcdefgh" and 7 bytes, the rounds give 10, 9, 8 and then 7 bytes:
    // "ab…gh".
    do {
        // Reached when not even the ellipsis fits; make() reports the empty name as a problem.
        if (points.isEmpty())
            return {};
        points.removeAt(points.size() / 2);
        const qsizetype middle = points.size() / 2;
        const auto *data = reinterpret_cast<const char32_t *>(points.constData());
        result = QString::fromUcs4(data, middle) + ellipsis + QString::fromUcs4(data + middle, points.size() - middle);
    } while (QFile::encodeName(result).size() > bytes);
    return result;
}

std::variant<OutputPlan, OutputPlan::Problem> OutputPlan::make(const QList<Input> &inputs, const OutputFormats &formats,
                                                               const QString &directory)
{
    // Comes first because the checks below need the folder to exist. It also succeeds for an
    // existing folder, and a folder made here stays if a later check fails.
    if (!QDir().mkpath(directory))
        return Problem{directory, tr("the output folder cannot be made"), Problem::Kind::folder};
    if (const std::optional<QString> problem = FileWriter::folderProblem(directory))
        return Problem{directory, tr("no file can be written in the output folder: %1").arg(*problem),
                       Problem::Kind::folder};

    // One budget for all formats, so an input's files share one base name: a limit of 255 with a
    // 14-byte suffix leaves 241.
    const int budget = FileWriter::maximumNameLength(directory) - longestSuffixBytes(formats);
    QList<FileIdentity> inputFiles;
    for (const Input &input : inputs) {
        // Collected for all inputs before the next loop, so that the first input's output is also
        // compared with the last input. Inputs without a path, or whose path can't be read by
        // stat(), take no part.
        if (std::optional<FileIdentity> identity = input.path.isEmpty() ? std::nullopt : identityOf(input.path)) {
            identity->shown = input.shown;
            inputFiles.append(*identity);
        }
    }
    OutputPlan plan;
    QHash<QString, qsizetype> owner; // case-folded base name → the input that writes it
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const Input &input = inputs.at(i);
        const QString base = shortened(baseNameFor(input.fileName), budget);
        if (base.isEmpty())
            return Problem{input.shown, tr("the file's name cannot name an output file"), Problem::Kind::names};
        for (const QString &output : formats.paths(base, directory)) {
            if (const std::optional<QString> replaced = inputAt(output, inputFiles)) {
                return Problem{{},
                               tr("the output %1 of %2 would replace the input %3: give another output folder")
                                   .arg(output, input.shown, *replaced),
                               Problem::Kind::names};
            }
        }
        // Taken after shortening, so long names that become equal are caught as well. Talk.mp3 and
        // talk.wav share the key "talk" and are refused on any folder.
        const QString key = base.toCaseFolded();
        if (const auto earlier = owner.constFind(key); earlier != owner.constEnd()) {
            const QString first = inputs.at(*earlier).shown;
            return Problem{{},
                           tr("%1 and %2 would both be written as %3: give them different names or output folders")
                               .arg(first, input.shown, OutputFormats::fileName(formats.names().first(), base)),
                           Problem::Kind::names};
        }
        owner.insert(key, i);
        // One name per input, in input order: baseName(index) relies on it.
        plan.m_baseNames.append(base);
    }
    return plan;
}
