#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

// A whole file mapped read-only into memory, for as long as this object lives.
// An empty file is valid and gives an empty view (it cannot be mapped).
class MappedFile {
public:
    explicit MappedFile(const QString &path);
    ~MappedFile();

    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QByteArrayView bytes() const { return m_bytes; }
    // Why the file could not be opened or mapped, readable for the user; empty when valid.
    const QString &errorString() const { return m_error; }

    // Lets the pages wholly inside [offset, offset + length) go from this
    // process's resident memory; reading them again brings them back, so the
    // bytes never change. Reading a large file through once need not keep it
    // all resident.
    void release(qsizetype offset, qsizetype length) const;

private:
    QFile m_file;
    QByteArrayView m_bytes;
    QString m_error;
};
