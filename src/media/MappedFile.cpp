#include "MappedFile.h"

#include <QCoreApplication>

MappedFile::MappedFile(const QString &path)
    : m_file(path)
{
    const auto failed = [this] {
        m_error = QCoreApplication::translate("MappedFile", "The converted audio could not be read: %1")
                      .arg(m_file.errorString());
        m_file.close();
    };
    if (!m_file.open(QIODevice::ReadOnly)) {
        failed();
        return;
    }
    const qint64 size = m_file.size();
    if (size == 0)
        return;
    uchar *data = m_file.map(0, size);
    if (!data) {
        failed();
        return;
    }
    m_bytes = QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

MappedFile::~MappedFile()
{
    if (!m_bytes.isEmpty())
        m_file.unmap(reinterpret_cast<uchar *>(const_cast<char *>(m_bytes.data())));
}
