#pragma once

#include <QString>
#include <QStringList>

#include "OutputFormats.h"

// `parlune-cli export`: writes the formats again from saved transcriptions,
// without the engine.
namespace ExportCommand {

// The base name a saved transcription's files get: its media file name
// without folders and extension; empty when that would not be one plain name.
QString baseNameFor(const QString &fileName);

int run(const QStringList &files, const OutputFormats &formats, const QString &outputDirectory);

} // namespace ExportCommand
