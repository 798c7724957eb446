/*
 * Checks that a mapped view gives back exactly the bytes on disk, that an empty file is valid but
 * has no bytes, and that a missing path or a folder gives an invalid view with an error text. A
 * second test drops page ranges from one mapping, one after another, and compares the whole
 * content after each.
 */
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "media/MappedFile.h"
#include "support/TestSupport.h"

namespace {

TEST(MappedFileTest, mapsWholeFilesAndTellsWhyNot)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.wav"));
    const QByteArray content = QByteArray("RIFF") + QByteArray(100000, '\x11');
    TestSupport::writeFile(data, content);
    {
        const MappedFile file(data);
        EXPECT_TRUE(file.isValid());
        EXPECT_TRUE(file.errorString().isEmpty());
        EXPECT_EQ(file.bytes(), content);
    }

    const QString empty = dir.filePath(QStringLiteral("empty.wav"));
    TestSupport::writeFile(empty, {});
    const MappedFile emptyFile(empty);
    EXPECT_TRUE(emptyFile.isValid()) << qPrintable(emptyFile.errorString());
    EXPECT_TRUE(emptyFile.bytes().isEmpty());

    for (const QString &bad : {dir.filePath(QStringLiteral("missing.wav")), dir.path()}) {
        const MappedFile file(bad);
        EXPECT_FALSE(file.isValid());
        EXPECT_TRUE(file.bytes().isEmpty());
        EXPECT_TRUE(file.errorString().startsWith(QStringLiteral("The converted audio could not be read: ")))
            << qPrintable(file.errorString());
    }
}

// Dropping pages must never change what the view reads, whatever the range:
// unaligned, empty, partly or wholly outside the file.
TEST(MappedFileTest, releasedPagesReadTheSame)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.wav"));
    QByteArray content(200000, Qt::Uninitialized);
    // 251 is prime, so bytes one 4096-byte page apart differ (4096 % 251 is 80) and a page read
    // from the wrong place would show.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i % 251);
    TestSupport::writeFile(data, content);

    const MappedFile file(data);
    ASSERT_TRUE(file.isValid());
    // {4095, 2} straddles a 4096-byte boundary, {150000, 100000} runs 50000 bytes past the end,
    // {-5000, 10000} overlaps only the first 5000 bytes.
    const std::pair<qsizetype, qsizetype> ranges[] = {
        {0, 8192}, {1000, 50000}, {4095, 2}, {150000, 100000}, {-5000, 10000}, {300000, 10}, {0, 0}, {0, 200000},
    };
    for (const auto &[offset, length] : ranges) {
        file.release(offset, length);
        ASSERT_EQ(file.bytes(), content) << offset << "+" << length;
    }
}

} // namespace
