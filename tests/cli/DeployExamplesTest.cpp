#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/ModelResources.h"
#include "media/MediaFixtures.h"
#include "support/TestSupport.h"

// The batch examples under deploy/, run as their schedulers would run them:
// every worker's command with the variables the scheduler sets, each worker on
// a "machine" of its own (a folder with the shared recordings and list), so
// that a recording two workers took shows up twice.
namespace {

const QStringList kFormats{QStringLiteral("txt"), QStringLiteral("srt"), QStringLiteral("json")};

class DeployExamplesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid() && temp.isValid());
        const QString speechModel = TestSupport::testDataFile(QStringLiteral("ggml-tiny-empty.bin"));
        const QString vadModel = TestSupport::testDataFile(QStringLiteral("ggml-silero-v5.1.2.bin"));
        if (speechModel.isEmpty() || vadModel.isEmpty())
            GTEST_SKIP() << "the shared test data folder is absent";

        // parlune-cli on the PATH, and the models where the examples' images keep them.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("models")));
        ASSERT_TRUE(QFile::link(QStringLiteral(PARLUNE_CLI), path(QStringLiteral("bin/parlune-cli"))));
        ASSERT_TRUE(
            QFile::link(speechModel, path(QStringLiteral("models/") + QLatin1String(ModelResources::speechModelName))));
        ASSERT_TRUE(
            QFile::link(vadModel, path(QStringLiteral("models/") + QLatin1String(ModelResources::vadModelName))));
        environment.insert(QStringLiteral("PATH"),
                           path(QStringLiteral("bin")) + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("PARLUNE_MODELS_DIR"), path(QStringLiteral("models")));
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));

        // Six short recordings, one in a folder and one with spaces in its name.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("recordings/day 2")));
        const QString tone = path(QStringLiteral("tone.wav"));
        ASSERT_TRUE(MediaFixtures::run(QStringLiteral("sox -n -r 16000 -c 1 %1 synth 1 sine 300").arg(tone)));
        for (const QString &name :
             {QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c d.wav"),
              QStringLiteral("day 2/e.wav"), QStringLiteral("day 2/f.wav"), QStringLiteral("g.wav")}) {
            ASSERT_TRUE(QFile::copy(tone, path(QStringLiteral("recordings/") + name)));
            list += "recordings/" + name.toUtf8() + '\n';
            recordings.append(QFileInfo(name).completeBaseName());
        }
        expected = outputsOf(recordings);
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    static QStringList outputsOf(const QStringList &names)
    {
        QStringList files;
        for (const QString &name : names) {
            for (const QString &format : kFormats)
                files.append(name + u'.' + format);
        }
        files.sort();
        return files;
    }

    // The recordings of the shares (0-based) of a list cut into `shards`.
    QStringList sharesOf(const QList<int> &shares, int shards) const
    {
        QStringList names;
        for (int position = 0; position < recordings.size(); ++position) {
            if (shares.contains(position % shards))
                names.append(recordings.at(position));
        }
        return names;
    }

    // A worker's folder: the list and the recordings, as a shared volume would hold them.
    QString machine(int worker)
    {
        const QString folder = path(QStringLiteral("machine-%1").arg(worker));
        EXPECT_TRUE(QDir().mkpath(folder));
        TestSupport::writeFile(QDir(folder).filePath(QStringLiteral("recordings.txt")), list);
        EXPECT_TRUE(
            QFile::link(path(QStringLiteral("recordings")), QDir(folder).filePath(QStringLiteral("recordings"))));
        return folder;
    }

    // Runs a shell command the way the scheduler would, with its variables set.
    void runWorker(const QStringList &shell, const QString &folder, const QHash<QString, QString> &variables)
    {
        QProcessEnvironment worker = environment;
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            worker.insert(it.key(), it.value());
        QProcess process;
        process.setProcessEnvironment(worker);
        process.setWorkingDirectory(folder);
        process.start(shell.first(), shell.mid(1));
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    }

    // Every output every worker wrote, by name, as often as it was written.
    QStringList outputs(int workers) const
    {
        QStringList found;
        for (int worker = 0; worker < workers; ++worker)
            found += MediaFixtures::entries(path(QStringLiteral("machine-%1/transcripts").arg(worker)));
        found.sort();
        return found;
    }

    // Leaves a folder as a worker that stopped half-way through its share
    // would: the last recording lacks an output, and the first one's are all
    // there, one of them marked so that a second run that writes it again shows.
    static void interruptShare(const QString &transcripts, const QStringList &share)
    {
        ASSERT_GE(share.size(), 2);
        ASSERT_TRUE(QFile::remove(QDir(transcripts).filePath(share.last() + QStringLiteral(".srt"))));
        TestSupport::writeFile(QDir(transcripts).filePath(share.first() + QStringLiteral(".txt")), kKeptMark);
    }

    static void expectResumed(const QString &transcripts, const QStringList &share)
    {
        EXPECT_EQ(MediaFixtures::entries(transcripts), outputsOf(share));
        EXPECT_EQ(TestSupport::readFile(QDir(transcripts).filePath(share.first() + QStringLiteral(".txt"))), kKeptMark)
            << "a recording whose outputs were all there was transcribed again";
    }

    static constexpr const char *kKeptMark = "kept from the first run\n";

    QTemporaryDir dir;
    QTemporaryDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QByteArray list;
    QStringList recordings; // base names, in list order
    QStringList expected;
};

QJsonObject yamlAsJson(const QString &file)
{
    QByteArray json;
    if (!TestSupport::runTool(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import json, sys, yaml; json.dump(yaml.safe_load(open(sys.argv[1])), sys.stdout)"), file},
            &json))
        return {};
    return QJsonDocument::fromJson(json).object();
}

} // namespace

namespace {

QJsonObject member(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toObject();
}

struct KubernetesJob {
    QJsonObject spec;
    QJsonObject pod;
    QJsonObject container;
    QStringList command;
};

KubernetesJob readKubernetesJob()
{
    KubernetesJob job;
    const QJsonObject document =
        yamlAsJson(QStringLiteral(PARLUNE_SOURCE_DIR "/deploy/kubernetes/parlune-transcribe-job.yaml"));
    EXPECT_EQ(document.value(QStringLiteral("apiVersion")).toString(), QStringLiteral("batch/v1"));
    EXPECT_EQ(document.value(QStringLiteral("kind")).toString(), QStringLiteral("Job"));
    job.spec = member(document, "spec");
    job.pod = member(member(job.spec, "template"), "spec");
    const QJsonArray containers = job.pod.value(QStringLiteral("containers")).toArray();
    EXPECT_EQ(containers.size(), 1);
    job.container = containers.first().toObject();
    for (const char *key : {"command", "args"}) {
        for (const QJsonValue &word : job.container.value(QLatin1String(key)).toArray())
            job.command.append(word.toString());
    }
    return job;
}

// The Slurm script with the variables sbatch sets for the tasks of `--array=ids`.
struct SlurmArray {
    QString script = QStringLiteral(PARLUNE_SOURCE_DIR "/deploy/slurm/parlune-transcribe.sbatch");
    QString text = QString::fromUtf8(TestSupport::readFile(script));
    int shards = QRegularExpression(QStringLiteral("^SHARDS=(\\d+)$"), QRegularExpression::MultilineOption)
                     .match(text)
                     .captured(1)
                     .toInt();

    static QHash<QString, QString> variables(int id, const QList<int> &ids)
    {
        return {{QStringLiteral("SLURM_ARRAY_TASK_ID"), QString::number(id)},
                {QStringLiteral("SLURM_ARRAY_TASK_COUNT"), QString::number(ids.size())},
                {QStringLiteral("SLURM_ARRAY_TASK_MIN"), QString::number(*std::min_element(ids.begin(), ids.end()))},
                {QStringLiteral("SLURM_ARRAY_TASK_MAX"), QString::number(*std::max_element(ids.begin(), ids.end()))},
                {QStringLiteral("SLURM_CPUS_PER_TASK"), QStringLiteral("1")}};
    }
};

} // namespace

TEST_F(DeployExamplesTest, kubernetesIndexedJobTranscribesEveryRecordingOnce)
{
    const KubernetesJob job = readKubernetesJob();
    EXPECT_EQ(job.spec.value(QStringLiteral("completionMode")).toString(), QStringLiteral("Indexed"));
    const int completions = job.spec.value(QStringLiteral("completions")).toInt();
    ASSERT_GE(completions, 2);
    ASSERT_GE(job.command.size(), 3) << qPrintable(job.command.join(u' '));
    EXPECT_TRUE(job.command.last().contains(QStringLiteral("--shard $((JOB_COMPLETION_INDEX+1))/%1").arg(completions)))
        << "the shard count is the Job's completions: " << qPrintable(job.command.last());

    for (int index = 0; index < completions; ++index)
        runWorker(job.command, machine(index), {{QStringLiteral("JOB_COMPLETION_INDEX"), QString::number(index)}});
    EXPECT_EQ(outputs(completions), expected);
}

// A replacement pod starts only once the failed one has ended, is retried per
// index, and runs as a plain user on a read-only root with the model named.
TEST_F(DeployExamplesTest, kubernetesJobReplacesAFailedPodSafely)
{
    const KubernetesJob job = readKubernetesJob();
    EXPECT_EQ(job.spec.value(QStringLiteral("podReplacementPolicy")).toString(), QStringLiteral("Failed"));
    EXPECT_GE(job.spec.value(QStringLiteral("backoffLimitPerIndex")).toInt(), 1);
    EXPECT_FALSE(job.spec.contains(QStringLiteral("backoffLimit")))
        << "a Job-wide limit would end the other indexes when one fails often";
    EXPECT_GT(job.spec.value(QStringLiteral("ttlSecondsAfterFinished")).toInt(), 0);
    EXPECT_TRUE(member(job.pod, "securityContext").value(QStringLiteral("runAsNonRoot")).toBool());
    const QJsonObject security = member(job.container, "securityContext");
    EXPECT_FALSE(security.value(QStringLiteral("allowPrivilegeEscalation")).toBool(true));
    EXPECT_TRUE(security.value(QStringLiteral("readOnlyRootFilesystem")).toBool());
    EXPECT_EQ(member(security, "capabilities").value(QStringLiteral("drop")).toArray(),
              QJsonArray{QStringLiteral("ALL")});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("--model \\S+")).match(job.command.join(u' ')).hasMatch())
        << "the model is pinned";
}

// A pod of one index that failed half-way, and the pod that replaces it.
TEST_F(DeployExamplesTest, kubernetesReplacementPodResumesItsIndex)
{
    const KubernetesJob job = readKubernetesJob();
    const int completions = job.spec.value(QStringLiteral("completions")).toInt();
    ASSERT_GE(completions, 2);
    const QHash<QString, QString> index{{QStringLiteral("JOB_COMPLETION_INDEX"), QStringLiteral("0")}};
    const QString folder = machine(0);
    const QString transcripts = QDir(folder).filePath(QStringLiteral("transcripts"));
    const QStringList share = sharesOf({0}, completions);

    runWorker(job.command, folder, index);
    interruptShare(transcripts, share);
    runWorker(job.command, folder, index);
    expectResumed(transcripts, share);
}

TEST_F(DeployExamplesTest, slurmJobArrayTranscribesEveryRecordingOnce)
{
    const SlurmArray slurm;
    const QRegularExpressionMatch array =
        QRegularExpression(QStringLiteral("^#SBATCH --array=(\\d+)-(\\d+)$"), QRegularExpression::MultilineOption)
            .match(slurm.text);
    ASSERT_TRUE(array.hasMatch());
    const int first = array.captured(1).toInt();
    const int last = array.captured(2).toInt();
    ASSERT_EQ(first, 0);
    ASSERT_EQ(last - first + 1, slurm.shards) << "the array has as many tasks as the list has shares";
    ASSERT_GE(slurm.shards, 2);
    EXPECT_TRUE(slurm.text.contains(QStringLiteral("--shard $((SLURM_ARRAY_TASK_ID+1))/$SHARDS")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("--model \\S+")).match(slurm.text).hasMatch())
        << "the model is pinned";

    QList<int> ids;
    for (int id = first; id <= last; ++id)
        ids.append(id);
    for (int id : ids)
        runWorker({QStringLiteral("/bin/sh"), slurm.script}, machine(id), SlurmArray::variables(id, ids));
    EXPECT_EQ(outputs(slurm.shards), expected);
}

// `sbatch --array=…` with the tasks that failed, after they had finished part
// of their share: Slurm numbers the new array by the ids given, so each task
// must take the share it had and leave out what it had done.
TEST_F(DeployExamplesTest, slurmTasksSubmittedAgainResumeTheirShares)
{
    const SlurmArray slurm;
    ASSERT_EQ(slurm.shards, 4);
    const struct {
        const char *submitted;
        QList<int> ids;
    } cases[] = {{"--array=1", {1}}, {"--array=1,3", {1, 3}}};
    for (const auto &resubmission : cases) {
        SCOPED_TRACE(resubmission.submitted);
        const QString folder = machine(int(resubmission.ids.size()) + 10);
        const QString transcripts = QDir(folder).filePath(QStringLiteral("transcripts"));
        const QStringList done = sharesOf(resubmission.ids, slurm.shards);
        for (int id : resubmission.ids)
            runWorker({QStringLiteral("/bin/sh"), slurm.script}, folder, SlurmArray::variables(id, resubmission.ids));
        EXPECT_EQ(MediaFixtures::entries(transcripts), outputsOf(done));

        interruptShare(transcripts, done);
        for (int id : resubmission.ids)
            runWorker({QStringLiteral("/bin/sh"), slurm.script}, folder, SlurmArray::variables(id, resubmission.ids));
        expectResumed(transcripts, done);
    }
}
