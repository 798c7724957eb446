#include "FixtureCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace {

struct Command {
    QString key;
    QStringList outputs;
    QList<QPair<QString, QDateTime>> inputs; // and when each was last written
};

QByteArray contentHash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

QByteArray toolIdentity(const QString &program)
{
    const QFileInfo tool(QStandardPaths::findExecutable(program));
    if (!tool.exists())
        return {};
    return QFile::encodeName(tool.canonicalFilePath()) + ' ' + QByteArray::number(tool.size()) + ' '
           + tool.lastModified().toString(Qt::ISODateWithMs).toUtf8();
}

std::optional<Command> describe(const QString &program, const QStringList &arguments)
{
    const QByteArray tool = toolIdentity(program);
    if (tool.isEmpty())
        return std::nullopt;
    QCryptographicHash key(QCryptographicHash::Sha256);
    key.addData(tool);
    Command command;
    for (const QString &argument : arguments) {
        const QFileInfo file(argument);
        QByteArray part;
        if (file.isFile()) {
            const QByteArray content = contentHash(argument);
            if (content.isEmpty())
                return std::nullopt;
            part = "in " + file.fileName().toUtf8() + ' ' + content;
            command.inputs.append({argument, file.lastModified()});
        } else if (argument.startsWith(u'/') && !file.exists()) {
            part = "out " + QByteArray::number(command.outputs.size()) + ' ' + file.fileName().toUtf8();
            command.outputs.append(argument);
        } else {
            part = "arg " + argument.toUtf8();
        }
        key.addData(QByteArray(1, '\0') + part);
    }
    if (command.outputs.isEmpty())
        return std::nullopt;
    command.key = QString::fromLatin1(key.result().toHex().left(32));
    return command;
}

bool replaceWithCopy(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// Copies the kept outputs out; false when the command has none kept.
bool copyOut(const QDir &kept, const Command &command)
{
    if (!kept.exists())
        return false;
    for (int i = 0; i < command.outputs.size(); ++i) {
        const QString file = kept.filePath(QString::number(i));
        if (QFileInfo::exists(file) && !replaceWithCopy(file, command.outputs[i]))
            return false;
    }
    return true;
}

// Keeps what the run made, in a folder that appears whole or not at all.
void keep(const QString &folder, const Command &command)
{
    for (const auto &[path, written] : command.inputs) {
        if (QFileInfo(path).lastModified() != written)
            return;
    }
    QTemporaryDir part(folder + QStringLiteral(".part-XXXXXX"));
    if (!part.isValid())
        return;
    bool any = false;
    for (int i = 0; i < command.outputs.size(); ++i) {
        if (!QFileInfo(command.outputs[i]).isFile())
            continue;
        if (!QFile::copy(command.outputs[i], QDir(part.path()).filePath(QString::number(i))))
            return;
        any = true;
    }
    if (any && QDir().rename(part.path(), folder))
        part.setAutoRemove(false);
}

} // namespace

FixtureCache &FixtureCache::shared()
{
    static FixtureCache cache(QStringLiteral(PARLUNE_TEST_MEDIA_DIR));
    return cache;
}

FixtureCache::FixtureCache(QString folder) : m_folder(std::move(folder))
{
}

bool FixtureCache::keeps(const QString &program)
{
    return program == QLatin1String("ffmpeg") || program == QLatin1String("sox")
           || program == QLatin1String("espeak-ng");
}

bool FixtureCache::run(const QString &program, const QStringList &arguments, const std::function<bool()> &make)
{
    const std::optional<Command> command = describe(program, arguments);
    if (!command || !QDir().mkpath(m_folder))
        return make();
    const QString folder = QDir(m_folder).filePath(command->key);
    // Tests side by side often make the same file: one makes it, the others wait and copy.
    QLockFile lock(folder + QStringLiteral(".lock"));
    lock.tryLock(300000);
    if (copyOut(QDir(folder), *command))
        return true;
    if (!make())
        return false;
    keep(folder, *command);
    return true;
}
