#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Media fixtures that ffmpeg, sox and espeak-ng make, kept in the build for
// every later test process. Starting ffmpeg alone costs about 0.1 CPU-s (it
// links some 200 libraries), and the suite made the same files in every run.
//
// A command is known by its program, that program's file, and its
// arguments, where an argument naming an existing file stands for the
// file's name and content (an input) and any other absolute path for its
// file name and position among the outputs (an output). The outputs a run leaves are copied into
// the cache, and out again on a later hit: a test may cut or change its
// copy. A run that changes one of its inputs, names no output or fails is
// not kept.
class FixtureCache {
public:
    // The cache of this build's tests.
    static FixtureCache &shared();
    explicit FixtureCache(QString folder);

    // Whether the program's outputs are worth keeping.
    static bool keeps(const QString &program);

    // Gives the outputs from the cache, or runs `make` and keeps what it made.
    // The result is `make`'s, or true for a hit.
    bool run(const QString &program, const QStringList &arguments, const std::function<bool()> &make);

private:
    QString m_folder;
};
