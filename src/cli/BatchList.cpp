#include "BatchList.h"

#include <QRegularExpression>

namespace BatchList {

std::optional<Shard> parseShard(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,9})/(\\d{1,9})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const Shard shard{match.captured(1).toInt(), match.captured(2).toInt()};
    if (shard.index < 1 || shard.index > shard.count)
        return std::nullopt;
    return shard;
}

QList<QByteArray> lines(const QByteArray &list)
{
    QList<QByteArray> names;
    for (QByteArray line : list.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            names.append(line);
    }
    return names;
}

std::optional<QList<QByteArray>> names(const QByteArray &list, QString *error)
{
    static const QByteArray byteOrderMark("\xEF\xBB\xBF");
    const QByteArrayView text =
        list.startsWith(byteOrderMark) ? QByteArrayView(list).sliced(byteOrderMark.size()) : QByteArrayView(list);
    QList<QByteArray> found;
    qsizetype lineNumber = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        ++lineNumber;
        QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.contains('\0')) {
            *error = QStringLiteral("line %1 holds a NUL byte, which no file name can").arg(lineNumber);
            return std::nullopt;
        }
        if (line.size() > maximumNameBytes) {
            *error = QStringLiteral("line %1 is longer than a path can be (%2 bytes)")
                         .arg(lineNumber)
                         .arg(maximumNameBytes + 1);
            return std::nullopt;
        }
        if (found.size() == maximumListNames) {
            *error = QStringLiteral("the list holds more than %1 names").arg(maximumListNames);
            return std::nullopt;
        }
        found.append(line.toByteArray());
    }
    return found;
}

} // namespace BatchList
