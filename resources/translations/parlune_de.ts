<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>DesktopSession</name>
    <message>
        <source>Transcriptions finished</source>
        <translation>Transkriptionen fertig</translation>
    </message>
    <message>
        <source>Transcriptions finished, some failed</source>
        <translation>Transkriptionen fertig, einige fehlgeschlagen</translation>
    </message>
    <message>
        <source>Finished: %1</source>
        <extracomment>notification: the files transcribed</extracomment>
        <translation>Fertig: %1</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <extracomment>notification: the files that could not be transcribed</extracomment>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>%1 more</source>
        <extracomment>notification: after the first file names, how many others</extracomment>
        <translation>%1 weitere</translation>
    </message>
    <message>
        <source>Show</source>
        <extracomment>notification action: brings the window back</extracomment>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Transcribing</source>
        <extracomment>why the computer does not suspend, shown by the desktop</extracomment>
        <translation>Transkription läuft</translation>
    </message>
</context>
<context>
    <name>DetailViewModel</name>
    <message>
        <source>Edited</source>
        <translation>Bearbeitet</translation>
    </message>
    <message numerus="yes">
        <source>%n words</source>
        <extracomment>transcription summary, after its duration</extracomment>
        <translation>
            <numerusform>%n Wort</numerusform>
            <numerusform>%n Wörter</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n characters</source>
        <extracomment>transcription summary, after the number of words</extracomment>
        <translation>
            <numerusform>%n Zeichen</numerusform>
            <numerusform>%n Zeichen</numerusform>
        </translation>
    </message>
    <message>
        <source>Detected: %1</source>
        <extracomment>transcription summary: the language heard when it was detected automatically</extracomment>
        <translation>Erkannt: %1</translation>
    </message>
    <message>
        <source>Language: %1</source>
        <extracomment>transcription summary: the language chosen for the run instead of automatic detection</extracomment>
        <translation>Sprache: %1</translation>
    </message>
    <message>
        <source>Processor: %1</source>
        <extracomment>transcription summary: the device the speech engine ran on (&quot;CPU&quot;, &quot;Vulkan0 (Radeon RX 6600)&quot;)</extracomment>
        <translation>Prozessor: %1</translation>
    </message>
    <message>
        <source>(%1 failed)</source>
        <extracomment>transcription summary, after the processor: the GPU that failed, after which the CPU went on</extracomment>
        <translation>(%1 ist ausgefallen)</translation>
    </message>
    <message>
        <source>“%1” is not a file.</source>
        <extracomment>message: the file chosen with &quot;Locate…&quot; cannot be used</extracomment>
        <translation>„%1“ ist keine Datei.</translation>
    </message>
    <message>
        <source>Translated from %1</source>
        <extracomment>transcription summary: translated into English from the language detected or chosen</extracomment>
        <translation>Übersetzt aus %1</translation>
    </message>
    <message>
        <source>Translated into English</source>
        <extracomment>transcription summary: translated into English (no speech heard to name a language)</extracomment>
        <translation>Ins Englische übersetzt</translation>
    </message>
</context>
<context>
    <name>AudioConversionError</name>
    <message>
        <source>The file could not be read: %1</source>
        <translation>Die Datei konnte nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The file is damaged or not in a supported audio or video format.</source>
        <translation>Die Datei ist beschädigt oder liegt in keinem unterstützten Audio- oder Videoformat vor.</translation>
    </message>
    <message>
        <source>The file has no audio track.</source>
        <translation>Die Datei hat keine Tonspur.</translation>
    </message>
    <message>
        <source>The audio track could not be decoded: %1</source>
        <translation>Die Tonspur konnte nicht dekodiert werden: %1</translation>
    </message>
    <message>
        <source>The converted audio could not be written: %1</source>
        <translation>Das umgewandelte Audio konnte nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>no private folder can be made in the temporary folder %1</source>
        <translation>im temporären Ordner %1 lässt sich kein eigener Ordner anlegen</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Keine gewöhnliche Datei</translation>
    </message>
</context>
<context>
    <name>AudioShortfall</name>
    <message>
        <source>only %1 of %2 could be read</source>
        <translation>nur %1 von %2 konnten gelesen werden</translation>
    </message>
</context>
<context>
    <name>ConfirmDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>DetailExportBar</name>
    <message>
        <source>Export</source>
        <extracomment>the button that opens the export sheet</extracomment>
        <translation>Exportieren</translation>
    </message>
</context>
<context>
    <name>DetailModeSwitch</name>
    <message>
        <source>View Mode</source>
        <extracomment>label of the switch between text and segments; not shown</extracomment>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Transcript</source>
        <extracomment>view mode: the running text</extracomment>
        <translation>Text</translation>
    </message>
    <message>
        <source>Segments</source>
        <extracomment>view mode: the list of timed segments</extracomment>
        <translation>Abschnitte</translation>
    </message>
</context>
<context>
    <name>EmptyState</name>
    <message>
        <source>Open Audio or Video file that you want to transcribe</source>
        <translation>Öffne eine Audio- oder Videodatei, die du transkribieren möchtest</translation>
    </message>
    <message>
        <source>Supported Formats: Video(</source>
        <translation>Unterstützte Formate: Video(</translation>
    </message>
    <message>
        <source>), Audio(</source>
        <translation>), Audio(</translation>
    </message>
</context>
<context>
    <name>EngineBanner</name>
    <message>
        <source>Transcription unavailable</source>
        <extracomment>banner title: the speech engine failed to start</extracomment>
        <translation>Transkription nicht verfügbar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Loading the model…</source>
        <translation>Das Modell wird geladen…</translation>
    </message>
    <message>
        <source>Download (%1)</source>
        <translation>Laden (%1)</translation>
    </message>
    <message>
        <source>Choose model file…</source>
        <translation>Modelldatei wählen…</translation>
    </message>
</context>
<context>
    <name>ExportCommand</name>
    <message>
        <source>the output folder cannot be made</source>
        <translation>der Ausgabeordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>the transcription&apos;s file name &quot;%1&quot; cannot name an output file</source>
        <translation>der Dateiname „%1“ der Transkription taugt nicht als Name einer Ausgabedatei</translation>
    </message>
</context>
<context>
    <name>ExportFile</name>
    <message>
        <source>“%1” cannot be used as a file name.</source>
        <translation>„%1“ kann nicht als Dateiname verwendet werden.</translation>
    </message>
    <message>
        <source>Could not write “%1”: %2</source>
        <translation>„%1“ konnte nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>ExportItemRow</name>
    <message>
        <source>Copy</source>
        <extracomment>export item: put the text on the clipboard</extracomment>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Save As…</source>
        <extracomment>export item: write it to a file the user picks</extracomment>
        <translation>Sichern unter …</translation>
    </message>
    <message>
        <source>Open</source>
        <extracomment>export item: open the written file with the desktop&apos;s program for it</extracomment>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>ExportSheet</name>
    <message>
        <source>Save</source>
        <extracomment>the button that writes the export to the chosen file</extracomment>
        <translation>Sichern</translation>
    </message>
</context>
<context>
    <name>ExportSheetModel</name>
    <message>
        <source>Export Subtitle</source>
        <translation>Untertitel exportieren</translation>
    </message>
    <message>
        <source>Export Transcription</source>
        <translation>Transkription exportieren</translation>
    </message>
    <message>
        <source>Time-coded subtitles, for synching with an external player, video editor, or YouTube.</source>
        <translation>Untertitel mit Zeitangaben, zum Abgleich mit einem externen Player, einem Videoschnittprogramm oder YouTube.</translation>
    </message>
    <message>
        <source>Sharing transcription in plain text format for sharing with colleagues, friends, or posting online.</source>
        <translation>Die Transkription als reiner Text, zum Teilen mit Kollegen und Freunden oder zum Veröffentlichen im Netz.</translation>
    </message>
    <message>
        <source>SRT</source>
        <translation>SRT</translation>
    </message>
    <message>
        <source>SRT Export</source>
        <translation>SRT-Export</translation>
    </message>
    <message>
        <source>VTT</source>
        <translation>VTT</translation>
    </message>
    <message>
        <source>VTT Export</source>
        <translation>VTT-Export</translation>
    </message>
    <message>
        <source>SBV</source>
        <translation>SBV</translation>
    </message>
    <message>
        <source>SBV Export</source>
        <translation>SBV-Export</translation>
    </message>
    <message>
        <source>CSV</source>
        <translation>CSV</translation>
    </message>
    <message>
        <source>CSV Export</source>
        <translation>CSV-Export</translation>
    </message>
    <message>
        <source>TXT (Transcript)</source>
        <translation>TXT (Fließtext)</translation>
    </message>
    <message>
        <source>TXT (Paragraph)</source>
        <translation>TXT (Absätze)</translation>
    </message>
    <message>
        <source>HTML</source>
        <translation>HTML</translation>
    </message>
    <message>
        <source>HTML Export</source>
        <translation>HTML-Export</translation>
    </message>
    <message>
        <source>PDF</source>
        <translation>PDF</translation>
    </message>
    <message>
        <source>PDF Export</source>
        <translation>PDF-Export</translation>
    </message>
    <message>
        <source>JSON</source>
        <translation>JSON</translation>
    </message>
    <message>
        <source>JSON Export</source>
        <translation>JSON-Export</translation>
    </message>
    <message>
        <source>Could not save “%1”: %2</source>
        <translation>„%1“ konnte nicht gesichert werden: %2</translation>
    </message>
    <message>
        <source>Could not save to “%1”: it is not a file on this computer.</source>
        <translation>Nach „%1“ konnte nicht gesichert werden: Das ist keine Datei auf diesem Computer.</translation>
    </message>
    <message>
        <source>Could not save “%1”: it is a folder.</source>
        <translation>„%1“ konnte nicht gesichert werden: Das ist ein Ordner.</translation>
    </message>
    <message>
        <source>Could not save “%1”: the folder “%2” does not exist.</source>
        <translation>„%1“ konnte nicht gesichert werden: Den Ordner „%2“ gibt es nicht.</translation>
    </message>
    <message>
        <source>No application opens .%1 files</source>
        <translation>Kein Programm öffnet .%1-Dateien</translation>
    </message>
</context>
<context>
    <name>ImportBar</name>
    <message>
        <source>Open Audio or Video File</source>
        <extracomment>button: Open file browser.</extracomment>
        <translation>Audio- oder Videodatei öffnen</translation>
    </message>
    <message>
        <source>Loading a file from Cloud</source>
        <extracomment>import button while a picked file is read (English: &quot;Reading the file…&quot;)</extracomment>
        <translation>Datei wird gelesen…</translation>
    </message>
    <message>
        <source>Open File From</source>
        <translation>Datei öffnen aus</translation>
    </message>
    <message>
        <source>Camera Roll</source>
        <extracomment>import menu: the user&apos;s videos folder (English: &quot;Videos Folder&quot;)</extracomment>
        <translation>Videoordner</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Record</source>
        <extracomment>button: opens the Record panel</extracomment>
        <translation>Aufnehmen</translation>
    </message>
    <message>
        <source>Recording…</source>
        <translation>Aufnahme läuft…</translation>
    </message>
</context>
<context>
    <name>LibraryDatabase</name>
    <message>
        <source>The stored transcription is missing.</source>
        <translation>Die gespeicherte Transkription fehlt.</translation>
    </message>
    <message>
        <source>another program is using it</source>
        <translation>ein anderes Programm verwendet die Bibliothek</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message>
        <source>“%1” is not a file</source>
        <translation>„%1“ ist keine Datei</translation>
    </message>
    <message>
        <source>the folder “%1” cannot be made</source>
        <translation>der Ordner „%1“ kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>it is not a database</source>
        <translation>sie ist keine Datenbank</translation>
    </message>
    <message>
        <source>its header is damaged</source>
        <translation>ihr Dateikopf ist beschädigt</translation>
    </message>
    <message>
        <source>it is cut short</source>
        <translation>sie ist unvollständig</translation>
    </message>
    <message>
        <source>Qt&apos;s SQLite driver is missing (libqt6sql6-sqlite)</source>
        <translation>der SQLite-Treiber von Qt fehlt (libqt6sql6-sqlite)</translation>
    </message>
    <message>
        <source>the damaged library cannot be moved aside</source>
        <translation>die beschädigte Bibliothek kann nicht beiseitegelegt werden</translation>
    </message>
    <message>
        <source>it was written by a newer version of Parlune</source>
        <translation>sie stammt von einer neueren Version von Parlune</translation>
    </message>
    <message>
        <source>it needs to be updated and cannot be written</source>
        <translation>sie muss aktualisiert werden, kann aber nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the transcription is not in the library</source>
        <translation>die Transkription ist nicht in der Bibliothek</translation>
    </message>
    <message>
        <source>a segment&apos;s tokens are damaged</source>
        <translation>die Tokens eines Abschnitts sind beschädigt</translation>
    </message>
    <message>
        <source>the file is read-only</source>
        <translation>die Datei ist schreibgeschützt</translation>
    </message>
    <message>
        <source>there is no library yet</source>
        <translation>es gibt noch keine Bibliothek</translation>
    </message>
    <message>
        <source>its journal cannot be kept beside it (%1)</source>
        <translation>ihr Journal kann nicht neben ihr angelegt werden (%1)</translation>
    </message>
</context>
<context>
    <name>LocalTranscriptionSession</name>
    <message>
        <source>Transcription failed.</source>
        <translation>Die Transkription ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Speakers by channel need a recording with two or more channels; this one has one.</source>
        <translation>Sprecher nach Kanal brauchen eine Aufnahme mit zwei oder mehr Kanälen; diese hat einen.</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Choose Recordings Folder</source>
        <extracomment>title of the folder dialog that picks where recordings are kept</extracomment>
        <translation>Ordner für Aufnahmen wählen</translation>
    </message>
    <message>
        <source>Open Audio or Video File</source>
        <translation>Audio- oder Videodatei öffnen</translation>
    </message>
    <message>
        <source>Audio and video files</source>
        <translation>Audio- und Videodateien</translation>
    </message>
    <message>
        <source>Camera Roll</source>
        <extracomment>title of the file dialog that opens in the videos folder (English: &quot;Videos Folder&quot;)</extracomment>
        <translation>Videoordner</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>Choose Model File</source>
        <translation>Modelldatei wählen</translation>
    </message>
    <message>
        <source>Speech models</source>
        <translation>Sprachmodelle</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>Audio, video and transcription files</source>
        <extracomment>file dialog filter: recordings and saved transcriptions together</extracomment>
        <translation>Audio-, Video- und Transkriptionsdateien</translation>
    </message>
    <message>
        <source>Saved transcriptions</source>
        <extracomment>file dialog filter: transcriptions saved as json</extracomment>
        <translation>Gesicherte Transkriptionen</translation>
    </message>
    <message>
        <source>Quit</source>
        <extracomment>button of the question before quitting while transcriptions run</extracomment>
        <translation>Beenden</translation>
    </message>
</context>
<context>
    <name>MainPage</name>
    <message>
        <source>Export…</source>
        <extracomment>button of the selection notice: export the finished transcriptions selected into a folder</extracomment>
        <translation>Exportieren…</translation>
    </message>
    <message>
        <source>%1 selected</source>
        <extracomment>notice above the list: how many rows are selected (Ctrl+click, Shift+click, Ctrl+A)</extracomment>
        <translation>%1 ausgewählt</translation>
    </message>
    <message>
        <source>Clear Finished</source>
        <extracomment>button beside the search field: finished rows leave the list (the library keeps them)</extracomment>
        <translation>Abgeschlossene entfernen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Audio Source Language</source>
        <extracomment>menu section: pick the spoken language</extracomment>
        <translation>Sprache der Aufnahme</translation>
    </message>
    <message>
        <source>Auto detect audio language</source>
        <extracomment>menu: transcribe this file with language auto-detection</extracomment>
        <translation>Sprache automatisch erkennen</translation>
    </message>
    <message>
        <source>Files</source>
        <extracomment>accessible name of the main list</extracomment>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Undo</source>
        <extracomment>button of the notice about a deleted row (its key: Ctrl+Z)</extracomment>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Nothing matches “%1”.</source>
        <extracomment>the main list shows no task for what was searched</extracomment>
        <translation>Keine Treffer für „%1“.</translation>
    </message>
    <message>
        <source>Translate into English</source>
        <extracomment>menu of the Transcribe button: the file's runs translate what is said into English</extracomment>
        <translation>Ins Englische übersetzen</translation>
    </message>
    <message>
        <source>Speakers: by channel</source>
        <extracomment>menu of the Transcribe button: name each segment's speaker by the loudest channel</extracomment>
        <translation>Sprecher: nach Kanal</translation>
    </message>
</context>
<context>
    <name>MainScreenModel</name>
    <message>
        <source>“%1” is not a file on this computer.</source>
        <extracomment>notice: a dropped item that is not a file on this computer</extracomment>
        <translation>„%1“ ist keine Datei auf diesem Computer.</translation>
    </message>
    <message>
        <source>“%1” was not found.</source>
        <extracomment>notice: a file named on the command line or dropped does not exist</extracomment>
        <translation>„%1“ wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>“%1” is not a file.</source>
        <extracomment>notice: a folder (or other non-file) was given instead of a file</extracomment>
        <translation>„%1“ ist keine Datei.</translation>
    </message>
    <message>
        <source>“%1” cannot be read: permission denied.</source>
        <extracomment>notice: the file exists but this user may not read it</extracomment>
        <translation>„%1“ kann nicht gelesen werden: keine Berechtigung.</translation>
    </message>
    <message numerus="yes">
        <source>…and %n more.</source>
        <extracomment>notice: after the first five files that could not be added</extracomment>
        <translation>
            <numerusform>…und %n weitere.</numerusform>
            <numerusform>…und %n weitere.</numerusform>
        </translation>
    </message>
    <message>
        <source>“%1” could not be opened: %2</source>
        <extracomment>notice: a file opened as a saved transcription is none; REASON says why</extracomment>
        <translation>„%1“ konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>“%1” was deleted.</source>
        <extracomment>notice with Undo: a row was deleted</extracomment>
        <translation>„%1“ wurde gelöscht.</translation>
    </message>
    <message numerus="yes">
        <source>%n transcriptions could not be stored yet and would be lost. Quit anyway?</source>
        <extracomment>the question before quitting while the library could not store everything</extracomment>
        <translation>
            <numerusform>%n Transkription konnte noch nicht gespeichert werden und ginge verloren. Trotzdem beenden?</numerusform>
            <numerusform>%n Transkriptionen konnten noch nicht gespeichert werden und gingen verloren. Trotzdem beenden?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n transcriptions are still running. Quit anyway?</source>
        <extracomment>the question before quitting stops transcriptions that run or wait</extracomment>
        <translation>
            <numerusform>%n Transkription läuft noch. Trotzdem beenden?</numerusform>
            <numerusform>%n Transkriptionen laufen noch. Trotzdem beenden?</numerusform>
        </translation>
    </message>
    <message>
        <source>A recording is running. Quit and keep it as it is so far?</source>
        <extracomment>the question before quitting while a recording runs</extracomment>
        <translation>Eine Aufnahme läuft. Beenden und die Aufnahme bis hierhin behalten?</translation>
    </message>
</context>
<context>
    <name>MappedFile</name>
    <message>
        <source>The converted audio could not be read: %1</source>
        <translation>Das umgewandelte Audio konnte nicht gelesen werden: %1</translation>
    </message>
</context>
<context>
    <name>ModelChooserRow</name>
    <message>
        <source>Use %1</source>
        <translation>%1 verwenden</translation>
    </message>
    <message>
        <source>%1 · installed</source>
        <translation>%1 · installiert</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
</context>
<context>
    <name>ModelDownload</name>
    <message>
        <source>The catalogue gives no checksum for %1, so it cannot be downloaded safely.</source>
        <translation>Der Katalog nennt keine Prüfsumme für %1; es kann nicht sicher geladen werden.</translation>
    </message>
    <message>
        <source>The address %1 is not allowed: models are downloaded over HTTPS.</source>
        <translation>Die Adresse %1 ist nicht erlaubt: Modelle werden über HTTPS geladen.</translation>
    </message>
    <message>
        <source>The models folder %1 cannot be made.</source>
        <translation>Der Modellordner %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Another program is downloading this model.</source>
        <translation>Ein anderes Programm lädt dieses Modell gerade.</translation>
    </message>
    <message>
        <source>The file %1 cannot be written: %2</source>
        <translation>Die Datei %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The file %1 cannot be read: %2</source>
        <translation>Die Datei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The server sent the download on to %1, which is not allowed: models are downloaded over HTTPS.</source>
        <translation>Der Server hat den Download an %1 weitergeleitet; das ist nicht erlaubt: Modelle werden über HTTPS geladen.</translation>
    </message>
    <message>
        <source>The server sent a part of the file that was not asked for.</source>
        <translation>Der Server hat einen nicht angefragten Teil der Datei gesendet.</translation>
    </message>
    <message>
        <source>The server answered %1 %2.</source>
        <translation>Der Server hat mit %1 %2 geantwortet.</translation>
    </message>
    <message>
        <source>The download was interrupted: %1</source>
        <translation>Der Download wurde unterbrochen: %1</translation>
    </message>
    <message>
        <source>The server offers a file of %1 bytes, but the model has %2; the download was discarded.</source>
        <translation>Der Server bietet eine Datei mit %1 Bytes an, das Modell hat aber %2; der Download wurde verworfen.</translation>
    </message>
    <message>
        <source>The server sent more than the %1 bytes the model has; the download was discarded.</source>
        <translation>Der Server hat mehr als die %1 Bytes des Modells gesendet; der Download wurde verworfen.</translation>
    </message>
    <message>
        <source>The download was interrupted: the connection closed early.</source>
        <translation>Der Download wurde unterbrochen: die Verbindung endete zu früh.</translation>
    </message>
    <message>
        <source>The download was interrupted: the server sent nothing for %1 seconds.</source>
        <translation>Der Download wurde unterbrochen: Der Server hat %1 Sekunden lang nichts gesendet.</translation>
    </message>
    <message>
        <source>The download was interrupted: the server sends it on in a loop.</source>
        <translation>Der Download wurde unterbrochen: Der Server leitet ihn im Kreis weiter.</translation>
    </message>
    <message>
        <source>The download was interrupted: the server sent less than %1 KB in %2 seconds.</source>
        <translation>Der Download wurde unterbrochen: Der Server hat in %2 Sekunden weniger als %1 KB gesendet.</translation>
    </message>
    <message>
        <source>The download ended after %1 of %2 bytes; it was discarded.</source>
        <translation>Der Download endete nach %1 von %2 Bytes; er wurde verworfen.</translation>
    </message>
    <message>
        <source>The downloaded file does not match its published checksum; it was discarded.</source>
        <translation>Die geladene Datei passt nicht zu ihrer veröffentlichten Prüfsumme; sie wurde verworfen.</translation>
    </message>
</context>
<context>
    <name>ModelLibrary</name>
    <message>
        <source>Automatic</source>
        <extracomment>settings, Processor: the engine picks a GPU when there is one, else the CPU</extracomment>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>CPU</source>
        <extracomment>settings, Processor: the engine computes on the main processor</extracomment>
        <translation>CPU</translation>
    </message>
    <message>
        <source>%1 (not found)</source>
        <extracomment>settings, Processor: a device chosen earlier that the engine does not find now</extracomment>
        <translation>%1 (nicht gefunden)</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source> · %1 left</source>
        <translation> · noch %1</translation>
    </message>
    <message>
        <source>The model %1 is not in the catalogue.</source>
        <translation>Das Modell %1 steht nicht im Katalog.</translation>
    </message>
    <message>
        <source>The model %1 cannot be removed: %2</source>
        <translation>Das Modell %1 kann nicht entfernt werden: %2</translation>
    </message>
    <message>
        <source>The file %1 cannot be read.</source>
        <translation>Die Datei %1 kann nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>NavigationBar</name>
    <message>
        <source>Back</source>
        <extracomment>navigation bar: go back to the previous screen</extracomment>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>NoSpeechPlaceholder</name>
    <message>
        <source>No speech detected</source>
        <extracomment>placeholder title: transcription finished but found nothing to transcribe</extracomment>
        <translation>Keine Sprache erkannt</translation>
    </message>
    <message>
        <source>This recording appears to be music or silence, so there is nothing to transcribe.</source>
        <extracomment>placeholder detail under &apos;No speech detected&apos;</extracomment>
        <translation>Diese Aufnahme scheint Musik oder Stille zu sein, es gibt also nichts zu transkribieren.</translation>
    </message>
</context>
<context>
    <name>NoticeBar</name>
    <message>
        <source>Close</source>
        <extracomment>closes the note about files that could not be added</extracomment>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>OutputFormats</name>
    <message>
        <source>unknown format &quot;%1&quot; (known: %2)</source>
        <translation>unbekanntes Format „%1“ (bekannt: %2)</translation>
    </message>
    <message>
        <source>no format given</source>
        <translation>kein Format angegeben</translation>
    </message>
</context>
<context>
    <name>PdfDocument</name>
    <message>
        <source>The output is not open for writing.</source>
        <translation>Die Ausgabe ist nicht zum Schreiben geöffnet.</translation>
    </message>
    <message>
        <source>The PDF could not be written: %1</source>
        <translation>Das PDF konnte nicht geschrieben werden: %1</translation>
    </message>
</context>
<context>
    <name>ReviewToast</name>
    <message>
        <source>Enjoy %1?</source>
        <translation>Gefällt dir %1?</translation>
    </message>
    <message>
        <source>Leave a Review...</source>
        <translation>Bewertung schreiben …</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>SearchField</name>
    <message>
        <source>Search names and transcriptions</source>
        <extracomment>placeholder of the search over the main list</extracomment>
        <translation>Namen und Transkriptionen durchsuchen</translation>
    </message>
    <message>
        <source>Search</source>
        <extracomment>accessible name of the search field</extracomment>
        <translation>Suche</translation>
    </message>
    <message>
        <source>Clear</source>
        <extracomment>clears the search field</extracomment>
        <translation>Leeren</translation>
    </message>
</context>
<context>
    <name>SegmentBrowserModel</name>
    <message>
        <source>Segment %1 of %2</source>
        <extracomment>sheet title: position of the inspected segment</extracomment>
        <translation>Abschnitt %1 von %2</translation>
    </message>
</context>
<context>
    <name>SegmentInspectorView</name>
    <message>
        <source>Audio Excerpt</source>
        <extracomment>inspector section header</extracomment>
        <translation>Audioausschnitt</translation>
    </message>
    <message>
        <source>The source file is no longer available.</source>
        <extracomment>inspector: audio excerpt cannot play</extracomment>
        <translation>Die Quelldatei ist nicht mehr verfügbar.</translation>
    </message>
    <message>
        <source>Previous Segment</source>
        <extracomment>inspector button (its keys: Up or Left)</extracomment>
        <translation>Vorheriger Abschnitt</translation>
    </message>
    <message>
        <source>Pause</source>
        <extracomment>inspector button (its key: Space)</extracomment>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Next Segment</source>
        <extracomment>inspector button (its keys: Down or Right)</extracomment>
        <translation>Nächster Abschnitt</translation>
    </message>
    <message>
        <source>Locate…</source>
        <extracomment>finds a recording that moved (opens a file dialog)</extracomment>
        <translation>Suchen …</translation>
    </message>
</context>
<context>
    <name>SegmentList</name>
    <message>
        <source>Segments</source>
        <extracomment>accessible name of the list of segments</extracomment>
        <translation>Abschnitte</translation>
    </message>
</context>
<context>
    <name>SegmentListModel</name>
    <message>
        <source> → </source>
        <translation> → </translation>
    </message>
</context>
<context>
    <name>SettingsSheet</name>
    <message>
        <source>Voice-activity detection is off: its model %1 is not installed.</source>
        <extracomment>settings: the engine transcribes whole recordings, silences too; %1 is the missing file's name</extracomment>
        <translation>Die Sprachaktivitätserkennung ist aus: ihr Modell %1 ist nicht installiert.</translation>
    </message>
    <message>
        <source>In use: %1</source>
        <extracomment>settings, under the model list: the file the engine runs on; %1 is its full path</extracomment>
        <translation>Verwendet: %1</translation>
    </message>
    <message>
        <source>Processor</source>
        <extracomment>the settings section that picks where the speech engine computes</extracomment>
        <translation>Prozessor</translation>
    </message>
    <message>
        <source>Run the speech engine on</source>
        <extracomment>settings row: where the speech engine computes (Automatic, CPU or a GPU)</extracomment>
        <translation>Spracherkennung ausführen auf</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Enjoy %1?</source>
        <translation>Gefällt dir %1?</translation>
    </message>
    <message>
        <source>Write me a review on the App Store</source>
        <extracomment>settings row beside the review link (English: &quot;Write me a review on the website&quot;)</extracomment>
        <translation>Schreib mir eine Bewertung auf der Website</translation>
    </message>
    <message>
        <source>Leave a Review...</source>
        <translation>Bewertung schreiben …</translation>
    </message>
    <message>
        <source>Follow %1</source>
        <translation>%1 folgen</translation>
    </message>
    <message>
        <source>Follow the maker</source>
        <translation>Dem Entwickler folgen</translation>
    </message>
    <message>
        <source>Visit the website</source>
        <translation>Website besuchen</translation>
    </message>
    <message>
        <source>Feedback &amp; Issues</source>
        <translation>Feedback &amp; Probleme</translation>
    </message>
    <message>
        <source>Something isn&apos;t working as expected.</source>
        <translation>Etwas funktioniert nicht wie erwartet.</translation>
    </message>
    <message>
        <source>Report a bug</source>
        <translation>Fehler melden</translation>
    </message>
    <message>
        <source>Have an idea for a new feature or request one you think is missing.</source>
        <translation>Du hast eine Idee für eine neue Funktion oder vermisst eine?</translation>
    </message>
    <message>
        <source>Feature request</source>
        <translation>Funktion wünschen</translation>
    </message>
    <message>
        <source>Speech Model</source>
        <translation>Sprachmodell</translation>
    </message>
    <message>
        <source>A model file of your own</source>
        <translation>Eine eigene Modelldatei</translation>
    </message>
    <message>
        <source>Choose model file…</source>
        <translation>Modelldatei wählen…</translation>
    </message>
    <message>
        <source>Transcriptions</source>
        <extracomment>the settings section of the kept transcriptions</extracomment>
        <translation>Transkriptionen</translation>
    </message>
    <message>
        <source>Keep transcriptions after quitting</source>
        <extracomment>settings switch: keep the list and its transcriptions in the library</extracomment>
        <translation>Transkriptionen nach dem Beenden behalten</translation>
    </message>
    <message>
        <source>Library on disk: %1</source>
        <extracomment>settings row: the library&apos;s size on disk, &quot;12.4 MB&quot;</extracomment>
        <translation>Bibliothek auf dem Datenträger: %1</translation>
    </message>
    <message>
        <source>Delete All Transcriptions…</source>
        <extracomment>settings button: removes every kept transcription (asks first)</extracomment>
        <translation>Alle Transkriptionen löschen …</translation>
    </message>
    <message>
        <source>Delete every transcription in the list? The recordings stay where they are. This cannot be undone.</source>
        <extracomment>the question before every transcription is deleted</extracomment>
        <translation>Alle Transkriptionen in der Liste löschen? Die Aufnahmen bleiben, wo sie sind. Dies kann nicht rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>Delete All</source>
        <extracomment>the button that deletes every transcription</extracomment>
        <translation>Alle löschen</translation>
    </message>
</context>
<context>
    <name>SourceAudio</name>
    <message>
        <source>Auto Detect</source>
        <extracomment>language picker: detect the spoken language automatically</extracomment>
        <translation>Automatisch erkennen</translation>
    </message>
</context>
<context>
    <name>SubtitleEncoder</name>
    <message>
        <source>Cue %1 has no text.</source>
        <translation>Untertitel %1 hat keinen Text.</translation>
    </message>
</context>
<context>
    <name>TaskListModel</name>
    <message>
        <source>Waiting…</source>
        <extracomment>row status: queued behind another transcription</extracomment>
        <translation>Wartet …</translation>
    </message>
    <message>
        <source>Preparing…</source>
        <extracomment>row status: audio is being converted</extracomment>
        <translation>Wird vorbereitet …</translation>
    </message>
    <message>
        <source>%1% · </source>
        <translation>%1 % · </translation>
    </message>
    <message>
        <source> left</source>
        <extracomment>suffix after the countdown of estimated time remaining</extracomment>
        <translation> verbleibend</translation>
    </message>
    <message>
        <source>%1%</source>
        <extracomment>row status: percent transcribed</extracomment>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Damaged or unreadable</source>
        <extracomment>row: a file of a supported type whose contents could not be read</extracomment>
        <translation>Beschädigt oder nicht lesbar</translation>
    </message>
    <message>
        <source>Not a supported audio or video type</source>
        <extracomment>row: a file whose type cannot be transcribed</extracomment>
        <translation>Kein unterstützter Audio- oder Videotyp</translation>
    </message>
    <message>
        <source>Interrupted</source>
        <extracomment>row: the task was waiting or running when Parlune last quit; it can be transcribed again</extracomment>
        <translation>Unterbrochen</translation>
    </message>
</context>
<context>
    <name>TaskRecord</name>
    <message>
        <source>not a file</source>
        <translation>keine Datei</translation>
    </message>
    <message>
        <source>larger than any transcription</source>
        <translation>zu groß für eine Transkription</translation>
    </message>
</context>
<context>
    <name>TaskRow</name>
    <message>
        <source>Clear Finished</source>
        <extracomment>row context menu: every finished row leaves the list (the library keeps them)</extracomment>
        <translation>Abgeschlossene entfernen</translation>
    </message>
    <message>
        <source>Retry</source>
        <extracomment>row context menu: run a failed transcription once more (after a model was installed, say)</extracomment>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Open</source>
        <extracomment>row context menu: open the finished transcription</extracomment>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Transcribe Again</source>
        <extracomment>row context menu: transcribe a finished task anew from its recording, with the model and language now chosen</extracomment>
        <translation>Erneut transkribieren</translation>
    </message>
</context>
<context>
    <name>TranscribeButton</name>
    <message>
        <source>Transcribe</source>
        <extracomment>button: start transcribing this file</extracomment>
        <translation>Transkribieren</translation>
    </message>
    <message>
        <source>Opens a menu of languages with the menu key</source>
        <extracomment>accessible hint of the Transcribe button</extracomment>
        <translation>Öffnet mit der Menütaste ein Menü der Sprachen</translation>
    </message>
</context>
<context>
    <name>TranscribeCommand</name>
    <message>
        <source>the output folder cannot be made</source>
        <translation>der Ausgabeordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>Datei nicht gefunden</translation>
    </message>
    <message>
        <source>not a supported audio or video file</source>
        <translation>keine unterstützte Audio- oder Videodatei</translation>
    </message>
    <message>
        <source>canceled</source>
        <translation>abgebrochen</translation>
    </message>
</context>
<context>
    <name>TranscriptionControllerError</name>
    <message>
        <source>The transcription engine could not be started.</source>
        <translation>Die Transkription konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The transcription model could not be loaded.</source>
        <translation>Das Transkriptionsmodell konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>The transcription model could not be loaded (%1).</source>
        <translation>Das Transkriptionsmodell konnte nicht geladen werden (%1).</translation>
    </message>
    <message>
        <source>The voice-activity model could not be loaded (%1).</source>
        <translation>Das Modell der Sprachaktivitätserkennung konnte nicht geladen werden (%1).</translation>
    </message>
    <message>
        <source>The transcription model %1 is not installed.</source>
        <translation>Das Transkriptionsmodell %1 ist nicht installiert.</translation>
    </message>
</context>
<context>
    <name>TranscriptionDetailView</name>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Find…</source>
        <translation>Suchen …</translation>
    </message>
    <message>
        <source>Replace…</source>
        <translation>Ersetzen …</translation>
    </message>
    <message>
        <source>Revert to Original…</source>
        <translation>Original wiederherstellen …</translation>
    </message>
    <message>
        <source>Revert to the original transcription? Every correction is taken back; Undo brings them back.</source>
        <translation>Die ursprüngliche Transkription wiederherstellen? Alle Korrekturen werden zurückgenommen; „Rückgängig“ bringt sie zurück.</translation>
    </message>
    <message>
        <source>Revert</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>The recording “%1” is missing: the text is all there, but no excerpt plays.</source>
        <extracomment>the transcription&apos;s recording moved or was deleted; %1 is its file name</extracomment>
        <translation>Die Aufnahme „%1“ fehlt: Der Text ist vollständig, aber kein Ausschnitt lässt sich abspielen.</translation>
    </message>
    <message>
        <source>Locate…</source>
        <translation>Suchen …</translation>
    </message>
    <message>
        <source>Locate “%1”</source>
        <extracomment>title of the file dialog that finds a recording that moved</extracomment>
        <translation>„%1“ suchen</translation>
    </message>
    <message>
        <source>Rename Speaker…</source>
        <extracomment>button in the transcription screen: rename one of its speakers</extracomment>
        <translation>Sprecher umbenennen…</translation>
    </message>
</context>
<context>
    <name>TranscriptionJson</name>
    <message>
        <source>Not valid JSON: %1</source>
        <translation>Kein gültiges JSON: %1</translation>
    </message>
    <message>
        <source>Not a transcription: the top level is not an object</source>
        <translation>Keine Transkription: die oberste Ebene ist kein Objekt</translation>
    </message>
    <message>
        <source>Not a transcription: %1</source>
        <translation>Keine Transkription: %1</translation>
    </message>
</context>
<context>
    <name>TranscriptionLibrary</name>
    <message>
        <source>The original transcription could not be read: %1.</source>
        <translation>Die ursprüngliche Transkription konnte nicht gelesen werden: %1.</translation>
    </message>
    <message>
        <source>Transcriptions could not be stored: %1. Parlune keeps them and tries again.</source>
        <extracomment>notice: the library file could not be written; REASON is SQLite&apos;s or the system&apos;s</extracomment>
        <translation>Transkriptionen konnten nicht gespeichert werden: %1. Parlune behält sie und versucht es erneut.</translation>
    </message>
    <message>
        <source>The library is not kept.</source>
        <translation>Es wird keine Bibliothek geführt.</translation>
    </message>
    <message>
        <source>the library could not be opened</source>
        <translation>die Bibliothek konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>The transcription could not be read: %1.</source>
        <extracomment>message: a stored transcription could not be read; REASON says why</extracomment>
        <translation>Die Transkription konnte nicht gelesen werden: %1.</translation>
    </message>
    <message>
        <source>The library was damaged and was put aside as “%1”; a new one was started.</source>
        <extracomment>notice: the library file was damaged; PATH is where it was put</extracomment>
        <translation>Die Bibliothek war beschädigt und wurde als „%1“ beiseitegelegt; eine neue wurde angelegt.</translation>
    </message>
    <message>
        <source>The library was written by a newer version of Parlune: it is shown, but nothing new is kept.</source>
        <extracomment>notice: the library file comes from a newer program version</extracomment>
        <translation>Die Bibliothek stammt von einer neueren Version von Parlune; sie wird angezeigt, aber nichts Neues wird gespeichert.</translation>
    </message>
    <message>
        <source>The library is in use by another program. Transcriptions are kept until Parlune quits.</source>
        <extracomment>notice: another program holds the library file</extracomment>
        <translation>Die Bibliothek wird von einem anderen Programm verwendet. Transkriptionen bleiben nur erhalten, bis Parlune beendet wird.</translation>
    </message>
    <message>
        <source>The library cannot be used: %1. Transcriptions are kept until Parlune quits.</source>
        <extracomment>notice: the library file cannot be used; REASON says why</extracomment>
        <translation>Die Bibliothek kann nicht verwendet werden: %1. Transkriptionen bleiben nur erhalten, bis Parlune beendet wird.</translation>
    </message>
</context>
<context>
    <name>TranscriptionQueue</name>
    <message>
        <source>The transcription engine could not be started.</source>
        <translation>Die Transkription konnte nicht gestartet werden.</translation>
    </message>
</context>
<context>
    <name>TranscriptionView</name>
    <message>
        <source>Transcript</source>
        <extracomment>accessible name of the transcription&apos;s text</extracomment>
        <translation>Text</translation>
    </message>
    <message>
        <source>Copy</source>
        <extracomment>context menu of the transcription&apos;s text</extracomment>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Select All</source>
        <extracomment>context menu of the transcription&apos;s text</extracomment>
        <translation>Alles auswählen</translation>
    </message>
</context>
<context>
    <name>WavWriter</name>
    <message>
        <source>The temporary folder does not exist</source>
        <translation>Der temporäre Ordner existiert nicht</translation>
    </message>
    <message>
        <source>%1 (in %2)</source>
        <translation>%1 (in %2)</translation>
    </message>
</context>
<context>
    <name>WhisperError</name>
    <message>
        <source>Transcription failed.</source>
        <translation>Die Transkription ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Could not load the transcription model.</source>
        <translation>Das Transkriptionsmodell konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>The engine could not compute this speech model: the model file is damaged or too large for this computer.</source>
        <translation>Die Engine konnte dieses Sprachmodell nicht berechnen: Die Modelldatei ist beschädigt oder zu groß für diesen Computer.</translation>
    </message>
</context>
<context>
    <name>ProgramReference</name>
    <message>
        <source>Usage:</source>
        <translation>Aufruf:</translation>
    </message>
    <message>
        <source>[OPTIONS] [FILE...]</source>
        <translation>[OPTIONEN] [DATEI...]</translation>
    </message>
    <message>
        <source>Transcribes the speech in audio and video files on this computer. The FILEs named are added to the list, as if dropped onto the window; a second start hands them to the window that is open.</source>
        <translation>Transkribiert die Sprache in Audio- und Videodateien auf diesem Computer. Die genannten DATEIen kommen in die Liste, als wären sie auf das Fenster gezogen worden; ein zweiter Start übergibt sie dem offenen Fenster.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>show the engine&apos;s log on standard error</source>
        <translation>das Protokoll der Engine auf der Standardfehlerausgabe zeigen</translation>
    </message>
    <message>
        <source>show this help</source>
        <translation>diese Hilfe zeigen</translation>
    </message>
    <message>
        <source>show the version</source>
        <translation>die Version zeigen</translation>
    </message>
    <message>
        <source>Qt&apos;s options</source>
        <translation>Optionen von Qt</translation>
    </message>
    <message>
        <source>the window system&apos;s plug-in: xcb, wayland, offscreen, ...</source>
        <translation>das Plug-in des Fenstersystems: xcb, wayland, offscreen, ...</translation>
    </message>
    <message>
        <source>the desktop&apos;s theme plug-in</source>
        <translation>das Design-Plug-in der Arbeitsumgebung</translation>
    </message>
    <message>
        <source>an input plug-in to load</source>
        <translation>ein zu ladendes Eingabe-Plug-in</translation>
    </message>
    <message>
        <source>the window&apos;s size and place, such as 800x600+0+0</source>
        <translation>Größe und Lage des Fensters, etwa 800x600+0+0</translation>
    </message>
    <message>
        <source>the window&apos;s title</source>
        <translation>der Titel des Fensters</translation>
    </message>
    <message>
        <source>the window&apos;s icon</source>
        <translation>das Symbol des Fensters</translation>
    </message>
    <message>
        <source>lay the window out from right to left</source>
        <translation>das Fenster von rechts nach links anordnen</translation>
    </message>
    <message>
        <source>the session manager&apos;s identifier</source>
        <translation>die Kennung der Sitzungsverwaltung</translation>
    </message>
    <message>
        <source>the X display (xcb)</source>
        <translation>die X-Anzeige (xcb)</translation>
    </message>
    <message>
        <source>They are handed to Qt; a FILE after -- is never one of them.</source>
        <translation>Sie gehen an Qt; eine DATEI nach -- ist nie eine von ihnen.</translation>
    </message>
    <message>
        <source>Exit status</source>
        <translation>Rückgabewert</translation>
    </message>
    <message>
        <source>0 when the window was closed or the files were handed over, 1 when Parlune is already running but does not answer, 2 for a usage error, 128 + N after signal N.</source>
        <translation>0, wenn das Fenster geschlossen oder die Dateien übergeben wurden, 1, wenn Parlune schon läuft, aber nicht antwortet, 2 bei einem Aufruffehler, 128 + N nach Signal N.</translation>
    </message>
    <message>
        <source>(default: %1)</source>
        <translation>(Vorgabe: %1)</translation>
    </message>
</context>
<context>
    <name>FindBar</name>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Match Case</source>
        <translation>Groß-/Kleinschreibung</translation>
    </message>
    <message>
        <source>Whole Words</source>
        <translation>Ganze Wörter</translation>
    </message>
    <message>
        <source>Replace with</source>
        <translation>Ersetzen durch</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Replace All</source>
        <translation>Alle ersetzen</translation>
    </message>
</context>
<context>
    <name>SegmentBubble</name>
    <message>
        <source>Start</source>
        <translation>Anfang</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Segment text</source>
        <translation>Text des Abschnitts</translation>
    </message>
</context>
<context>
    <name>SegmentMenu</name>
    <message>
        <source>Edit Text</source>
        <translation>Text bearbeiten</translation>
    </message>
    <message>
        <source>Split at Cursor</source>
        <translation>An der Einfügemarke teilen</translation>
    </message>
    <message>
        <source>Merge with Next</source>
        <translation>Mit dem nächsten zusammenfügen</translation>
    </message>
    <message>
        <source>Insert Segment After</source>
        <translation>Abschnitt danach einfügen</translation>
    </message>
    <message>
        <source>Delete Segment</source>
        <translation>Abschnitt löschen</translation>
    </message>
    <message>
        <source>Play Excerpt</source>
        <translation>Ausschnitt abspielen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
</context>
<context>
    <name>TranscriptionEditor</name>
    <message>
        <source>Rename Speaker</source>
        <translation>Sprecher umbenennen</translation>
    </message>
    <message>
        <source>Undo %1</source>
        <translation>%1 rückgängig machen</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Redo %1</source>
        <translation>%1 wiederholen</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Edit Text</source>
        <translation>Text bearbeiten</translation>
    </message>
    <message>
        <source>Split Segment</source>
        <translation>Abschnitt teilen</translation>
    </message>
    <message>
        <source>Merge Segments</source>
        <translation>Abschnitte zusammenfügen</translation>
    </message>
    <message>
        <source>Delete Segment</source>
        <translation>Abschnitt löschen</translation>
    </message>
    <message>
        <source>Insert Segment</source>
        <translation>Abschnitt einfügen</translation>
    </message>
    <message>
        <source>“%1” is not a time like 00:01:02.500.</source>
        <translation>„%1“ ist keine Zeit wie 00:01:02.500.</translation>
    </message>
    <message>
        <source>Change Times</source>
        <translation>Zeiten ändern</translation>
    </message>
    <message>
        <source>The original transcription is not kept.</source>
        <translation>Die ursprüngliche Transkription ist nicht aufbewahrt.</translation>
    </message>
    <message>
        <source>Revert to Original</source>
        <translation>Original wiederherstellen</translation>
    </message>
    <message>
        <source>No matches</source>
        <translation>Keine Treffer</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Replace All</source>
        <translation>Alle ersetzen</translation>
    </message>
</context>
<context>
    <name>TranscriptionEdits</name>
    <message>
        <source>The segment is not in the transcription.</source>
        <translation>Der Abschnitt ist nicht in der Transkription.</translation>
    </message>
    <message>
        <source>Place the cursor inside the text to split it there.</source>
        <translation>Setzen Sie die Einfügemarke in den Text, um ihn dort zu teilen.</translation>
    </message>
    <message>
        <source>The last segment has no next one to merge with.</source>
        <translation>Der letzte Abschnitt hat keinen nächsten, mit dem er zusammengefügt werden könnte.</translation>
    </message>
    <message>
        <source>A segment cannot start before the recording.</source>
        <translation>Ein Abschnitt kann nicht vor der Aufnahme beginnen.</translation>
    </message>
    <message>
        <source>A segment cannot end after the recording, at %1.</source>
        <translation>Ein Abschnitt kann nicht nach dem Ende der Aufnahme bei %1 enden.</translation>
    </message>
    <message>
        <source>A segment&apos;s start must come before its end.</source>
        <translation>Der Anfang eines Abschnitts muss vor seinem Ende liegen.</translation>
    </message>
    <message>
        <source>The start would pass the previous segment, which ends at %1.</source>
        <translation>Der Anfang läge vor dem Ende des vorigen Abschnitts bei %1.</translation>
    </message>
    <message>
        <source>The end would pass the next segment, which starts at %1.</source>
        <translation>Das Ende läge nach dem Anfang des nächsten Abschnitts bei %1.</translation>
    </message>
</context>
<context>
    <name>VocabularySection</name>
    <message>
        <source>Vocabulary</source>
        <extracomment>the settings section of the names and terms given to every transcription</extracomment>
        <translation>Vokabular</translation>
    </message>
    <message>
        <source>Names and terms, spelled as they should be: Schäfer, Oberhausen, …</source>
        <extracomment>placeholder of the vocabulary field</extracomment>
        <translation>Namen und Begriffe, so geschrieben, wie sie sein sollen: Schäfer, Oberhausen, …</translation>
    </message>
</context>
<context>
    <name>VocabularyModel</name>
    <message>
        <source>Counted once a speech model is loaded</source>
        <extracomment>settings, under the vocabulary: no model is loaded to count its tokens</extracomment>
        <translation>Wird gezählt, sobald ein Sprachmodell geladen ist</translation>
    </message>
    <message>
        <source>%1 of %2 tokens: too long, the model would leave out its start</source>
        <extracomment>settings, under the vocabulary: %1 tokens of at most %2; the start would be dropped</extracomment>
        <translation>%1 von %2 Tokens: zu lang, das Modell ließe den Anfang weg</translation>
    </message>
    <message>
        <source>%1 of %2 tokens</source>
        <extracomment>settings, under the vocabulary: its length in the model's tokens</extracomment>
        <translation>%1 von %2 Tokens</translation>
    </message>
</context>
<context>
    <name>SpeakerRenameDialog</name>
    <message>
        <source>Rename Speaker</source>
        <extracomment>title of the dialog that renames a speaker of the transcription</extracomment>
        <translation>Sprecher umbenennen</translation>
    </message>
    <message>
        <source>Speaker</source>
        <extracomment>accessible name of the choice of the speaker to rename</extracomment>
        <translation>Sprecher</translation>
    </message>
    <message>
        <source>New name</source>
        <extracomment>placeholder of the new name of a speaker</extracomment>
        <translation>Neuer Name</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Rename</source>
        <extracomment>button: give the speaker the new name everywhere</extracomment>
        <translation>Umbenennen</translation>
    </message>
</context>
<context>
    <name>AudioCapture</name>
    <message>
        <source>No sound server runs (PulseAudio or PipeWire), so there is no input to record from.</source>
        <translation>Es läuft kein Sound-Server (PulseAudio oder PipeWire), daher gibt es keinen Eingang zum Aufnehmen.</translation>
    </message>
    <message>
        <source>The input could not be opened: %1</source>
        <translation>Der Eingang konnte nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>The input went away.</source>
        <translation>Der Eingang ist nicht mehr da.</translation>
    </message>
    <message>
        <source>The sound server went away.</source>
        <translation>Der Sound-Server ist nicht mehr da.</translation>
    </message>
    <message>
        <source>The sound system could not be started.</source>
        <translation>Das Soundsystem konnte nicht gestartet werden.</translation>
    </message>
</context>
<context>
    <name>FlacRecorder</name>
    <message>
        <source>FLAC cannot be written here.</source>
        <translation>FLAC kann hier nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The recording could not be created: %1</source>
        <translation>Die Aufnahme konnte nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>The recording could not be finished.</source>
        <translation>Die Aufnahme konnte nicht abgeschlossen werden.</translation>
    </message>
    <message>
        <source>The recording could not be started.</source>
        <translation>Die Aufnahme konnte nicht begonnen werden.</translation>
    </message>
    <message>
        <source>The recording could not be written.</source>
        <translation>Die Aufnahme konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The recording could not be written: %1</source>
        <translation>Die Aufnahme konnte nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>The recording was stopped.</source>
        <translation>Die Aufnahme wurde beendet.</translation>
    </message>
</context>
<context>
    <name>LiveRecording</name>
    <message>
        <source>The end of the recording was not transcribed in time.</source>
        <translation>Das Ende der Aufnahme wurde nicht rechtzeitig transkribiert.</translation>
    </message>
    <message>
        <source>The recording up to here is kept.</source>
        <translation>Die Aufnahme bis hierhin bleibt erhalten.</translation>
    </message>
    <message>
        <source>The recording up to then is kept and transcribed.</source>
        <translation>Die Aufnahme bis dahin bleibt erhalten und wird transkribiert.</translation>
    </message>
    <message>
        <source>The recordings folder could not be made.</source>
        <translation>Der Ordner für Aufnahmen konnte nicht angelegt werden.</translation>
    </message>
</context>
<context>
    <name>RecorderModel</name>
    <message>
        <source>That folder cannot be used for recordings.</source>
        <extracomment>settings: the chosen recordings folder is refused</extracomment>
        <translation>Dieser Ordner kann nicht für Aufnahmen verwendet werden.</translation>
    </message>
    <message>
        <source>Recordings cannot be written to that folder.</source>
        <extracomment>settings: the chosen recordings folder is refused</extracomment>
        <translation>In diesen Ordner können keine Aufnahmen geschrieben werden.</translation>
    </message>
    <message>
        <source>A recording that ended unexpectedly was added to the list: “%1”.</source>
        <extracomment>notice at start: a recording whose program ended unexpectedly is in the list, to be transcribed</extracomment>
        <translation>Eine unerwartet beendete Aufnahme wurde zur Liste hinzugefügt: „%1“.</translation>
    </message>
    <message>
        <source>Nothing was recorded.</source>
        <extracomment>notice after Stop when the input gave no sound at all</extracomment>
        <translation>Es wurde nichts aufgenommen.</translation>
    </message>
    <message>
        <source>There is no input to record from.</source>
        <extracomment>why Record is disabled</extracomment>
        <translation>Es gibt keinen Eingang zum Aufnehmen.</translation>
    </message>
</context>
<context>
    <name>RecordPanel</name>
    <message>
        <source>Opening the input…</source>
        <extracomment>title of the Record panel while the input is being opened</extracomment>
        <translation>Eingang wird geöffnet …</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Aufnahme läuft</translation>
    </message>
    <message>
        <source>Record</source>
        <extracomment>title of the Record panel</extracomment>
        <translation>Aufnehmen</translation>
    </message>
    <message>
        <source>Input</source>
        <extracomment>the Record panel: which input to record</extracomment>
        <translation>Eingang</translation>
    </message>
    <message>
        <source>Language</source>
        <extracomment>the Record panel: the spoken language</extracomment>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Input level</source>
        <translation>Eingangspegel</translation>
    </message>
    <message>
        <source>The transcription cannot keep up; lines follow at pauses. The recording loses nothing.</source>
        <extracomment>the Record panel when the engine is slower than speech</extracomment>
        <translation>Die Transkription kommt nicht mit; Zeilen folgen an Pausen. Die Aufnahme verliert nichts.</translation>
    </message>
    <message>
        <source>Close</source>
        <extracomment>closes the Record panel</extracomment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Start Recording</source>
        <extracomment>starts a recording</extracomment>
        <translation>Aufnahme starten</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <extracomment>ends a recording and adds it to the list</extracomment>
        <translation>Stopp</translation>
    </message>
</context>
<context>
    <name>RecordingsSection</name>
    <message>
        <source>Recordings</source>
        <extracomment>the settings section of the recordings made with Record</extracomment>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>Kept in %1</source>
        <extracomment>settings: where recordings are kept, followed by the folder&apos;s path</extracomment>
        <translation>Gespeichert in %1</translation>
    </message>
    <message>
        <source>Another folder</source>
        <extracomment>settings row: pick the folder recordings are kept in</extracomment>
        <translation>Ein anderer Ordner</translation>
    </message>
    <message>
        <source>Choose Folder…</source>
        <translation>Ordner wählen …</translation>
    </message>
    <message>
        <source>The default folder</source>
        <extracomment>settings row: keep recordings in the default folder again</extracomment>
        <translation>Der Standardordner</translation>
    </message>
    <message>
        <source>Use Default</source>
        <translation>Standard verwenden</translation>
    </message>
</context>
<context>
    <name>SegmentAudioPlayer</name>
    <message>
        <source>The excerpt cannot be played.</source>
        <extracomment>the excerpt player could not play; %1 is the media back end&apos;s reason</extracomment>
        <translation>Der Ausschnitt kann nicht abgespielt werden.</translation>
    </message>
    <message>
        <source>The excerpt cannot be played: %1</source>
        <extracomment>the excerpt player could not play; %1 is the media back end&apos;s reason</extracomment>
        <translation>Der Ausschnitt kann nicht abgespielt werden: %1</translation>
    </message>
    <message>
        <source>The excerpt did not play.</source>
        <extracomment>the excerpt player started, but the sound never came</extracomment>
        <translation>Der Ausschnitt wurde nicht abgespielt.</translation>
    </message>
</context>
<context>
    <name>MediaPlayerBackend</name>
    <message>
        <source>No sound output device was found.</source>
        <extracomment>the excerpt player: the computer has no loudspeaker or headphones to play on</extracomment>
        <translation>Es wurde kein Gerät zur Tonausgabe gefunden.</translation>
    </message>
</context>
<context>
    <name>BatchExport</name>
    <message numerus="yes">
        <source>%n transcriptions exported to %1.</source>
        <translation>
            <numerusform>%n Transkription nach %1 exportiert.</numerusform>
            <numerusform>%n Transkriptionen nach %1 exportiert.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 of %2 transcriptions exported to %3.</source>
        <extracomment>export of several: %1 written whole of %2, into the folder %3</extracomment>
        <translation>%1 von %2 Transkriptionen nach %3 exportiert.</translation>
    </message>
    <message>
        <source>Stopped after %1 of %2.</source>
        <extracomment>export of several, stopped: %1 written of %2</extracomment>
        <translation>Angehalten nach %1 von %2.</translation>
    </message>
    <message>
        <source>No finished transcription is selected.</source>
        <translation>Keine fertige Transkription ist ausgewählt.</translation>
    </message>
    <message>
        <source>Nothing was exported.</source>
        <translation>Es wurde nichts exportiert.</translation>
    </message>
    <message>
        <source>No folder was chosen.</source>
        <translation>Es wurde kein Ordner gewählt.</translation>
    </message>
    <message>
        <source>Saved transcription (%1)</source>
        <translation>Gespeicherte Transkription (%1)</translation>
    </message>
    <message>
        <source>PDF document (%1)</source>
        <translation>PDF-Dokument (%1)</translation>
    </message>
    <message>
        <source>Web page (%1)</source>
        <translation>Webseite (%1)</translation>
    </message>
    <message>
        <source>Table (%1)</source>
        <translation>Tabelle (%1)</translation>
    </message>
    <message>
        <source>Subtitles (%1)</source>
        <translation>Untertitel (%1)</translation>
    </message>
    <message>
        <source>Text, running (%1)</source>
        <translation>Fließtext (%1)</translation>
    </message>
    <message>
        <source>Text, a line a segment (%1)</source>
        <extracomment>export of several: a format; %1 is its file name ending</extracomment>
        <translation>Text, eine Zeile je Segment (%1)</translation>
    </message>
</context>
<context>
    <name>BatchExportSheet</name>
    <message>
        <source>Export to Folder</source>
        <extracomment>title of the folder chooser of the export of several</extracomment>
        <translation>In Ordner exportieren</translation>
    </message>
    <message>
        <source>Export</source>
        <extracomment>export of several: writes the files</extracomment>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Choose Folder…</source>
        <extracomment>export of several: opens the folder chooser</extracomment>
        <translation>Ordner wählen…</translation>
    </message>
    <message>
        <source>Folder</source>
        <extracomment>export of several: the heading above the folder the files go to</extracomment>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Formats</source>
        <extracomment>export of several: the heading above the formats' check boxes</extracomment>
        <translation>Formate</translation>
    </message>
    <message>
        <source>Transcriptions: %1</source>
        <extracomment>export of several: how many finished transcriptions are selected</extracomment>
        <translation>Transkriptionen: %1</translation>
    </message>
    <message>
        <source>Export Transcriptions</source>
        <extracomment>title of the sheet that exports the selected transcriptions into a folder</extracomment>
        <translation>Transkriptionen exportieren</translation>
    </message>
</context>
<context>
    <name>ModelFileCheck</name>
    <message>
        <source>there is no such file</source>
        <translation>diese Datei gibt es nicht</translation>
    </message>
    <message>
        <source>the weight %1 is missing</source>
        <translation>das Gewicht %1 fehlt</translation>
    </message>
    <message>
        <source>the weight %1 does not fit the model's dimensions</source>
        <translation>das Gewicht %1 passt nicht zu den Abmessungen des Modells</translation>
    </message>
    <message>
        <source>the file ends inside its weights</source>
        <translation>die Datei endet mitten in den Gewichten</translation>
    </message>
    <message>
        <source>the file ends inside its vocabulary</source>
        <translation>die Datei endet mitten im Vokabular</translation>
    </message>
    <message>
        <source>the file ends inside its header</source>
        <translation>die Datei endet mitten im Kopf</translation>
    </message>
    <message>
        <source>its weights are damaged</source>
        <translation>ihre Gewichte sind beschädigt</translation>
    </message>
    <message>
        <source>its weight type %1 is unknown</source>
        <translation>ihr Gewichtstyp %1 ist unbekannt</translation>
    </message>
    <message>
        <source>its vocabulary is damaged</source>
        <translation>ihr Vokabular ist beschädigt</translation>
    </message>
    <message>
        <source>its filters are damaged</source>
        <translation>ihre Filter sind beschädigt</translation>
    </message>
    <message>
        <source>its dimensions are not those of a voice-activity model</source>
        <translation>ihre Abmessungen sind nicht die eines Modells der Sprachaktivitätserkennung</translation>
    </message>
    <message>
        <source>its dimensions are not those of a speech model the engine can compute</source>
        <translation>ihre Abmessungen sind nicht die eines Sprachmodells, das die Engine berechnen kann</translation>
    </message>
    <message>
        <source>it needs more memory than this computer has</source>
        <translation>sie braucht mehr Arbeitsspeicher, als dieser Computer hat</translation>
    </message>
    <message>
        <source>it is not a whisper.cpp model file</source>
        <translation>sie ist keine Modelldatei von whisper.cpp</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>sie ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>it is a voice-activity model, not a speech model</source>
        <translation>sie ist ein Modell der Sprachaktivitätserkennung, kein Sprachmodell</translation>
    </message>
    <message>
        <source>it is a speech model or another file, not a voice-activity model</source>
        <translation>sie ist ein Sprachmodell oder eine andere Datei, kein Modell der Sprachaktivitätserkennung</translation>
    </message>
    <message>
        <source>it holds no weights</source>
        <translation>sie enthält keine Gewichte</translation>
    </message>
    <message>
        <source>it holds a weight the engine does not know (%1)</source>
        <translation>sie enthält ein Gewicht, das die Engine nicht kennt (%1)</translation>
    </message>
</context>
</TS>
