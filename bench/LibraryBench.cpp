// The library at the size a daily user reaches: a thousand finished one-hour
// transcriptions. bench/run.sh library runs it.
//
//   parlune-bench-library generate FILE TASKS SEGMENTS   the library and the size of the same as json
//   parlune-bench-library search FILE RUNS QUERY...      keystroke to the first answer, each prefix typed
//   parlune-bench-library open FILE RUNS                 a stored transcription read back
//   parlune-bench-library store FILE RUNS SEGMENTS       a finished one stored: the main thread's part
//   parlune-bench-library load FILE RUNS                 the stored list read into the store
//   parlune-bench-library search-list FILE RUNS QUERY... keystroke to the main list showing its hits
//
// Times are printed one a line as "LABEL SECONDS", medians over RUNS.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>

#ifdef PARLUNE_WITH_UI
#include "TaskListModel.h"
#include "TaskSearchModel.h"
#endif
#include "BenchOutput.h"
#include "library/LibraryDatabase.h"
#include "library/TranscriptionLibrary.h"
#include "model/TaskStore.h"
#include "model/TranscriptionJson.h"

namespace {

// Words as speech has them: a few very common, many rare (Zipf).
const QStringList &vocabulary()
{
    static const QStringList words = [] {
        QStringList list =
            QStringLiteral("the and to of a in that is it we you for this on with be have are not as was "
                           "so they at but what all about can there just like will do if one our from "
                           "would more people think know time because get very or some which when how "
                           "year budget meeting quarter plan team market project report customer product "
                           "question answer number money travel office week month figure review result "
                           "Lange Müller Schmidt Berlin Zürich Kraków Nguyen García Hernández")
                .split(u' ');
        std::mt19937 random(7);
        const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
        while (list.size() < 5000) {
            QString word;
            const int length = 3 + int(random() % 9);
            for (int i = 0; i < length; ++i)
                word += letters[int(random() % 26)];
            list.append(word);
        }
        return list;
    }();
    return words;
}

Transcription hourLong(int number, int segments, std::mt19937 &random)
{
    static std::vector<double> weights = [] {
        std::vector<double> w;
        for (qsizetype i = 0; i < vocabulary().size(); ++i)
            w.push_back(1.0 / double(i + 1));
        return w;
    }();
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    Transcription t;
    t.id = QUuid::createUuid();
    t.fileName = QStringLiteral("Recording %1.m4a").arg(number);
    t.sourceAudio = SourceAudio::autoDetect();
    t.detectedLanguage = SourceAudio{0, QStringLiteral("en"), QStringLiteral("English")};
    const std::int64_t length = 360000 / segments;
    for (int s = 0; s < segments; ++s) {
        Segment segment;
        segment.index = segment.id = s;
        segment.startTime = s * length;
        segment.endTime = s * length + length - 20;
        const int words = 6 + int(random() % 8);
        for (int w = 0; w < words; ++w) {
            const QString word = u' ' + vocabulary().at(pick(random));
            segment.text += word;
            Token token;
            token.id = 1000 + int(random() % 50000);
            token.index = w;
            token.text = word;
            token.data = TokenData{token.id, 50364, 0.9f, -0.1f, 0.01f, 0.5f, -1, -1, 0};
            segment.tokens.append(token);
        }
        t.segments.append(std::move(segment));
    }
    return t;
}

TranscriptionTask taskFor(const Transcription &transcription)
{
    TranscriptionTask task;
    task.id = transcription.id;
    task.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/user/Recordings/") + transcription.fileName);
    task.fileType = TranscriptionTask::FileType::audio(QStringLiteral("m4a"));
    task.fileSize = 57'600'000;
    task.duration = 3600;
    task.state = TranscriptionTask::State::done();
    task.finishedAt = QDateTime::currentDateTimeUtc();
    task.modelName = QStringLiteral("base-q5_1");
    return task;
}

int generate(const QString &path, int tasks, int segments)
{
    std::mt19937 random(1);
    LibraryDatabase database(path);
    if (!database.isWritable()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(database.problemText()));
        return 1;
    }
    qint64 json = 0;
    for (int i = 0; i < tasks; ++i) {
        const Transcription transcription = hourLong(i, segments, random);
        json += TranscriptionJson::encode(transcription).size();
        if (!database.putFinished(taskFor(transcription), transcription)) {
            std::fprintf(stderr, "write %d failed: %s\n", i, qPrintable(database.problemText()));
            return 1;
        }
    }
    database.vacuum();
    std::printf("library-bytes %lld\njson-bytes %lld\n", static_cast<long long>(database.sizeOnDisk()),
                static_cast<long long>(json));
    return 0;
}

// A library following a store, loaded, as the application has it.
struct Loaded {
    explicit Loaded(const QString &path) : library(path, true)
    {
        library.follow(&store);
        QEventLoop loop;
        QObject::connect(&library, &TranscriptionLibrary::loadedChanged, &loop, &QEventLoop::quit);
        if (!library.isLoaded())
            loop.exec();
    }
    TaskStore store;
    TranscriptionLibrary library;
};

// Waits for the signal, at most a minute; the seconds it took.
template<typename Sender, typename Signal>
double timeUntil(Sender *sender, Signal signal, const std::function<void()> &start)
{
    QEventLoop loop;
    QElapsedTimer clock;
    const auto connection = QObject::connect(sender, signal, &loop, [&] { loop.quit(); });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    clock.start();
    start();
    loop.exec();
    QObject::disconnect(connection);
    return double(clock.nsecsElapsed()) / 1e9;
}

int search(const QString &path, int runs, const QStringList &queries)
{
    Loaded loaded(path);
    qsizetype hits = 0;
    QObject::connect(&loaded.library, &TranscriptionLibrary::searchFinished, &loaded.library,
                     [&](const QString &, const QList<LibraryHit> &found) { hits = found.size(); });
    for (const QString &query : queries) {
        // Typed a letter at a time: each keystroke searches.
        for (qsizetype typed = 1; typed <= query.size(); ++typed) {
            const QString prefix = query.left(typed);
            std::vector<double> times;
            for (int run = 0; run < runs; ++run) {
                times.push_back(timeUntil(&loaded.library, &TranscriptionLibrary::searchFinished,
                                          [&] { loaded.library.search(prefix); }));
                // The rest of the snippets, when there are more hits, before the next keystroke.
                loaded.library.flush();
                QCoreApplication::processEvents();
            }
            std::printf("search \"%s\" %.4f (%lld hits)\n", qPrintable(prefix), median(times),
                        static_cast<long long>(hits));
        }
    }
    return 0;
}

int open(const QString &path, int runs)
{
    Loaded loaded(path);
    std::mt19937 random(3);
    std::vector<double> times;
    for (int run = 0; run < runs && loaded.store.count() > 0; ++run) {
        const QUuid id = loaded.store.tasks().at(int(random() % loaded.store.count())).id;
        std::shared_ptr<const Transcription> held;
        times.push_back(timeUntil(&loaded.store, &TaskStore::transcriptionChanged,
                                  [&] { loaded.library.requestTranscription(id); }));
        held = loaded.store.transcription(id);
    }
    print("open", median(times));
    return 0;
}

// The main thread's part of storing: the store taking the result (and the
// library posting its write), then the library taking the write's answer.
int store(const QString &path, int runs, int segments)
{
    Loaded loaded(path);
    std::mt19937 random(5);
    std::vector<double> finishing, answering;
    for (int run = 0; run < runs; ++run) {
        const auto transcription = std::make_shared<const Transcription>(hourLong(90000 + run, segments, random));
        TranscriptionTask task = taskFor(*transcription);
        task.state = TranscriptionTask::State::progress(0.99);
        loaded.store.append(task);
        loaded.library.flush();
        task.state = TranscriptionTask::State::done();
        QElapsedTimer clock;
        clock.start();
        loaded.store.finish(task, transcription);
        finishing.push_back(double(clock.nsecsElapsed()) / 1e9);
        // The write's answer comes to the main thread: timed on its own.
        QEventLoop loop;
        QObject::connect(&loaded.library, &TranscriptionLibrary::stored, &loop, &QEventLoop::quit);
        loop.exec();
        clock.restart();
        QCoreApplication::processEvents();
        answering.push_back(double(clock.nsecsElapsed()) / 1e9);
        loaded.store.remove(task.id);
        loaded.library.flush();
    }
    print("store-main-thread", median(finishing));
    print("store-answer", median(answering));
    return 0;
}

#ifdef PARLUNE_WITH_UI
// The whole way of a keystroke: the query set on the main list's model, the
// library's answer, and the list's rows filtered to the hits.
int searchList(const QString &path, int runs, const QStringList &queries)
{
    Loaded loaded(path);
    TaskListModel tasks(&loaded.store);
    TaskSearchModel shown(&tasks, &loaded.library);
    for (const QString &query : queries) {
        for (qsizetype typed = 1; typed <= query.size(); ++typed) {
            const QString prefix = query.left(typed);
            std::vector<double> times;
            for (int run = 0; run < runs; ++run) {
                shown.setQuery(QString());
                QEventLoop loop;
                QElapsedTimer clock;
                const auto connection = QObject::connect(&shown, &TaskSearchModel::resultsChanged, &loop, [&] {
                    if (shown.isCurrent())
                        loop.quit();
                });
                QTimer::singleShot(60000, &loop, &QEventLoop::quit);
                clock.start();
                shown.setQuery(prefix);
                if (!shown.isCurrent())
                    loop.exec();
                times.push_back(double(clock.nsecsElapsed()) / 1e9);
                QObject::disconnect(connection);
                loaded.library.flush();
                QCoreApplication::processEvents();
            }
            std::printf("list \"%s\" %.4f (%d rows)\n", qPrintable(prefix), median(times), shown.rowCount());
        }
    }
    return 0;
}
#endif

int load(const QString &path, int runs)
{
    std::vector<double> times;
    qsizetype tasks = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        Loaded loaded(path);
        times.push_back(double(clock.nsecsElapsed()) / 1e9);
        tasks = loaded.store.count();
    }
    std::printf("load %.6f (%lld tasks)\n", median(times), static_cast<long long>(tasks));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 4 && args[0] == QLatin1String("generate"))
        return generate(args[1], args[2].toInt(), args[3].toInt());
    if (args.size() >= 4 && args[0] == QLatin1String("search"))
        return search(args[1], args[2].toInt(), args.mid(3));
    if (args.size() >= 3 && args[0] == QLatin1String("open"))
        return open(args[1], args[2].toInt());
    if (args.size() >= 4 && args[0] == QLatin1String("store"))
        return store(args[1], args[2].toInt(), args[3].toInt());
#ifdef PARLUNE_WITH_UI
    if (args.size() >= 4 && args[0] == QLatin1String("search-list"))
        return searchList(args[1], args[2].toInt(), args.mid(3));
#endif
    if (args.size() >= 3 && args[0] == QLatin1String("load"))
        return load(args[1], args[2].toInt());
    std::fprintf(stderr, "usage: parlune-bench-library generate|search|search-list|open|store|load ...\n");
    return 2;
}
