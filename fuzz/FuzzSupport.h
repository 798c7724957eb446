#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: a Qt application (the PDF writer and the
// translation calls need one) and a private temporary folder, so that a file
// left behind by the code under test is seen.
namespace FuzzSupport {

// Sets up the application and points TMPDIR at a fresh folder; once per process.
void initialize(int *argc, char ***argv);
// The private temporary folder.
const QString &tempFolder();
// Aborts (a finding) when anything but `allowed` is left in the temporary folder.
void checkNoLeftovers(const QString &allowed = {});

inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace FuzzSupport
