#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "engine/ModelResources.h"
#include "export/OutputFormats.h"
#include "model/SourceAudio.h"

class LiveRecording;
class TranscriptionController;

// `parlune-cli listen`: records an input and prints each line on standard
// output as it is committed (the line being heard on standard error's live
// line, on a terminal). Ctrl-C or SIGTERM stops it: the rest is transcribed,
// the outputs and the recording are written, and the status is 0.
class ListenCommand : public QObject {
    Q_OBJECT

public:
    struct Options {
        QByteArray device; // empty: the server's default input
        SourceAudio sourceAudio;
        OutputFormats formats;
        bool formatsAsked = false; // -f given: outputs are written at the end
        QString outputDirectory;
        QString savePath; // the recording; empty: "Recording DATE.flac" in the output folder
        ModelResources models;
        int threads = 0;
    };

    explicit ListenCommand(Options options);
    ~ListenCommand() override;

    int exec();
    // `listen --devices`: name, kind (input or monitor), whether it is the
    // default, and the description, one input a line.
    static int listDevices();

private:
    void stopRecording(int signal);

    Options m_options;
    std::shared_ptr<TranscriptionController> m_controller;
    std::unique_ptr<LiveRecording> m_recording;
    int m_status = 0;
};
