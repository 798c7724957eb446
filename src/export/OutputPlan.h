#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

#include "OutputFormats.h"

// Where every input's files will go, settled before any work starts: a
// transcription of hours must not end in a folder that cannot take its
// files, a name the file system refuses, or a file another input overwrites.
class OutputPlan {
public:
    struct Input {
        QString shown; // as the user named it, for messages
        QString fileName; // the media file's name, which gives the base name
        QByteArray path; // the file read, as the system names it; empty when none is
    };

    struct Problem {
        QString subject; // the folder or the input it concerns; may be empty
        QString message;
        // The folder cannot take the files, or the inputs' names cannot name them.
        enum class Kind {
            folder,
            names
        };
        Kind kind;
    };

    // Makes the folder when it is missing and checks that files can be made
    // in it; base names too long for the file system are shortened in the
    // middle; two inputs that would write the same file (names compared as a
    // case-insensitive folder compares them: FAT, exFAT and SMB shares are
    // common for recordings) and an output that is one of the inputs are
    // refused.
    static std::variant<OutputPlan, Problem> make(const QList<Input> &inputs, const OutputFormats &formats,
                                                  const QString &directory);

    // Whether a file of exactly this name (not one that differs only in
    // case, which a case-insensitive folder also finds) is in its folder.
    static bool existsAsNamed(const QString &path);

    // The base name a transcription's files get: its media file name without
    // folders and extension; empty when that would not be one plain name.
    static QString baseNameFor(const QString &fileName);

    // The base name of the input at `index`, as make() was given it.
    QString baseName(qsizetype index) const { return m_baseNames.value(index); }

    // `name` shortened in the middle ("start…end") until its UTF-8 form takes
    // at most `bytes` bytes.
    static QString shortened(const QString &name, int bytes);

private:
    QList<QString> m_baseNames;
};
