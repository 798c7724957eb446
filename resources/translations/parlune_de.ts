<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AudioConversionError</name>
    <message>
        <source>The file could not be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is damaged or not in a supported audio or video format.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file has no audio track.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The audio track could not be decoded: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The converted audio could not be written: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportCommand</name>
    <message>
        <source>the output folder cannot be made</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the transcription&apos;s file name &quot;%1&quot; cannot name an output file</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportFile</name>
    <message>
        <source>“%1” cannot be used as a file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write “%1”: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LocalTranscriptionSession</name>
    <message>
        <source>Transcription failed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MappedFile</name>
    <message>
        <source>The converted audio could not be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OutputFormats</name>
    <message>
        <source>unknown format &quot;%1&quot; (known: %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no format given</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PdfDocument</name>
    <message>
        <source>No GUI application is running, so no fonts are available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The output is not open for writing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page layout was refused.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PDF writer could not start.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page %1 could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PDF could not be finished.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SegmentBrowserModel</name>
    <message>
        <source>Segment %1 of %2</source>
        <extracomment>sheet title: position of the inspected segment</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SegmentListModel</name>
    <message>
        <source> → </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SourceAudio</name>
    <message>
        <source>Auto Detect</source>
        <extracomment>language picker: detect the spoken language automatically</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SubtitleEncoder</name>
    <message>
        <source>Cue %1 has no text.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TaskListModel</name>
    <message>
        <source>Waiting…</source>
        <extracomment>row status: queued behind another transcription</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing…</source>
        <extracomment>row status: audio is being converted</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1% · </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> left</source>
        <extracomment>suffix after the countdown of estimated time remaining</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1%</source>
        <extracomment>row status: percent transcribed</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TranscribeCommand</name>
    <message>
        <source>the output folder cannot be made</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a supported audio or video file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>canceled</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TranscriptionControllerError</name>
    <message>
        <source>The transcription engine could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The transcription model is missing from the app. Reinstalling the app should fix this.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The transcription model could not be loaded. Reinstalling the app should fix this.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TranscriptionJson</name>
    <message>
        <source>Not valid JSON: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a transcription: the top level is not an object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a transcription: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TranslationViewModel</name>
    <message>
        <source>The transcription engine could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WavWriter</name>
    <message>
        <source>The temporary folder does not exist</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WhisperError</name>
    <message>
        <source>Transcription failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not load the transcription model.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
