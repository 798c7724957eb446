/*
 * Checks what installTranslations does to the running application: German texts must exist for a
 * sample of contexts and for the application's help, counted nouns must take the right form, and
 * the layout direction must follow the locale. The tests install a locale, then read the outcome
 * through QCoreApplication::translate, DetailViewModel::summaryLine or
 * QGuiApplication::layoutDirection. That state belongs to the whole application and outlives a
 * test, so each test installs its own locale before it checks anything.
 */
#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "DetailViewModel.h"
#include "Translations.h"
#include "cli/ProgramReference.h"
#include "support/TestSupport.h"

namespace {

// The German translation is built in and covers the screens' texts and the
// messages the core shows on them.
TEST(TranslationsTest, GermanCoversScreensAndCoreMessages)
{
    // Asserted, since without the German texts the samples below would all fail for this one
    // reason.
    ASSERT_TRUE(installTranslations(QLocale(QLocale::German, QLocale::Germany)));
    const struct {
        const char *context;
        const char *text;
    } samples[] = {
        {"TaskListModel", "Waiting…"},
        {"TaskListModel", " left"},
        {"MainPage", "Audio Source Language"},
        {"TaskRow", "Delete"},
        {"SettingsSheet", "Feedback & Issues"},
        {"EngineBanner", "Download (%1)"},
        {"ModelDownload", "The downloaded file does not match its published checksum; it was discarded."},
        {"SourceAudio", "Auto Detect"},
        {"LocalTranscriptionSession", "Transcription failed."},
        {"AudioShortfall", "only %1 of %2 could be read"},
        {"TranscriptionQueue", "The transcription engine could not be started."},
        {"SettingsSheet", "Keep transcriptions after quitting"},
        {"TranscriptionLibrary",
         "The library is in use by another program. Transcriptions are kept until Parlune quits."},
        {"MainScreenModel", "“%1” was deleted."},
        {"MainPage", "Translate into English"},
        {"VocabularyModel", "%1 of %2 tokens"},
        {"DetailViewModel", "Translated from %1"},
        {"SpeakerRenameDialog", "Rename"},
        {"LocalTranscriptionSession",
         "Speakers by channel need a recording with two or more channels; this one has one."},
        {"DesktopSession", "Transcriptions finished, some failed"},
        {"RecordPanel", "Start Recording"},
        {"RecorderModel", "There is no input to record from."},
        {"AudioCapture", "The input went away."},
        {"LiveRecording", "The recording up to then is kept and transcribed."},
        {"FlacRecorder", "The recording could not be written: %1"},
    };
    for (const auto &sample : samples) {
        const QString translated = QCoreApplication::translate(sample.context, sample.text);
        // translate() hands back the source text when it finds no entry for the context and text,
        // so equality means a missing translation. A sample whose German is spelled like its
        // English would fail too and can't be listed.
        EXPECT_NE(translated, QString::fromUtf8(sample.text)) << sample.context << ": " << sample.text;
        // An empty string differs from the source text and would pass the check above.
        EXPECT_FALSE(translated.isEmpty());
    }
    EXPECT_FALSE(installTranslations(QLocale(QLocale::Japanese)));
}

// The application's --help is German in full: every text of its options'
// table that the help shows.
TEST(TranslationsTest, GermanCoversTheApplicationsHelp)
{
    ASSERT_TRUE(installTranslations(QLocale(QLocale::German, QLocale::Germany)));
    const ProgramReference &reference = ProgramReference::application();
    // The "Usage:" heading is not taken from the reference, so it is added by hand.
    QList<const char *> texts{"Usage:", reference.usage, reference.description};
    for (const ProgramReference::Option &option : reference.options)
        texts.append(option.text);
    for (const ProgramReference::OptionSection &section : reference.sections) {
        texts.append(section.title);
        if (section.note)
            texts.append(section.note);
    }
    // Prose without inHelp is skipped and may stay untranslated without failing here.
    for (const ProgramReference::Prose &prose : reference.prose) {
        if (prose.inHelp)
            texts << prose.title << prose.text;
    }
    for (const char *text : texts) {
        const QString translated = QCoreApplication::translate("ProgramReference", text);
        EXPECT_NE(translated, QString::fromUtf8(text)) << text;
    }
}

// The summary line counts in the reader's language, one word or many.
TEST(TranslationsTest, TheSummaryLineCountsInTheReadersLanguage)
{
    const auto summaryOf = [](const QString &text) {
        // 12500 hundredths of a second are 125 seconds, hence the 02:05 in the lines expected
        // below.
        return DetailViewModel::summaryLine(TestSupport::transcription({TestSupport::segment(0, 0, 12500, text)}));
    };
    ASSERT_TRUE(installTranslations(QLocale(QLocale::English)));
    // The two counts choose their forms separately: one word in the singular beside two characters
    // in the plural.
    EXPECT_EQ(summaryOf(QStringLiteral("Hi")), QStringLiteral("02:05 · 1 word · 2 characters"));
    EXPECT_EQ(summaryOf(QStringLiteral("A")), QStringLiteral("02:05 · 1 word · 1 character"));
    ASSERT_TRUE(installTranslations(QLocale(QLocale::German, QLocale::Germany)));
    // The space counts as a character: 5 + 1 + 3 = 9.
    EXPECT_EQ(summaryOf(QStringLiteral("Guten Tag")), QStringLiteral("02:05 · 2 Wörter · 9 Zeichen"));
    EXPECT_EQ(summaryOf(QStringLiteral("Hallo")), QStringLiteral("02:05 · 1 Wort · 5 Zeichen"));
}

} // namespace

// The layout follows the locale's writing direction, translated or not.
TEST(TranslationsTest, TheLayoutRunsAsTheLocaleWrites)
{
    // The result is left unchecked, since the direction has to change whether or not a translation
    // is found.
    installTranslations(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // Going back to a left-to-right locale shows that the direction is also reset.
    installTranslations(QLocale(QLocale::English));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}
