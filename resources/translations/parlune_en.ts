<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- The source texts are keys; only those whose words are not a Linux
     desktop's have an English translation here. -->
<context>
    <name>MainScreenModel</name>
    <message numerus="yes">
        <source>%n transcriptions could not be stored yet and would be lost. Quit anyway?</source>
        <translation>
            <numerusform>%n transcription could not be stored yet and would be lost. Quit anyway?</numerusform>
            <numerusform>%n transcriptions could not be stored yet and would be lost. Quit anyway?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n transcriptions are still running. Quit anyway?</source>
        <translation>
            <numerusform>%n transcription is still running. Quit anyway?</numerusform>
            <numerusform>%n transcriptions are still running. Quit anyway?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DetailViewModel</name>
    <message numerus="yes">
        <source>%n words</source>
        <translation>
            <numerusform>%n word</numerusform>
            <numerusform>%n words</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n characters</source>
        <translation>
            <numerusform>%n character</numerusform>
            <numerusform>%n characters</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ImportBar</name>
    <message>
        <source>Loading a file from Cloud</source>
        <translation>Reading the file…</translation>
    </message>
    <message>
        <source>Camera Roll</source>
        <translation>Videos Folder</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Camera Roll</source>
        <translation>Videos Folder</translation>
    </message>
</context>
<context>
    <name>SettingsSheet</name>
    <message>
        <source>Write me a review on the App Store</source>
        <translation>Write me a review on the website</translation>
    </message>
</context>
<context>
    <name>BatchExport</name>
    <message numerus="yes">
        <source>%n transcriptions exported to %1.</source>
        <translation>
            <numerusform>%n transcription exported to %1.</numerusform>
            <numerusform>%n transcriptions exported to %1.</numerusform>
        </translation>
    </message>
</context>
</TS>
