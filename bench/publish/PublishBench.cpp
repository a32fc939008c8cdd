// Publishing 200 photos of 10 KB to the loopback FTP server, with no status pauses,
// against one curl command uploading the same files over one connection. Before each
// upload the remote photo folder is emptied, so both send the same files into the
// same state (the run also lists the empty folder and sends the catalog).
#include "CurlFtpClient.h"
#include "FtpAccount.h"
#include "FtpTestServer.h"
#include "Pause.h"
#include "PublishPlanner.h"
#include "PublishRun.h"
#include "RatioReporter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int PhotoCount = 200;
constexpr int PhotoBytes = 10 * 1024;

class NoPause : public Pause
{
public:
    void wait(int) override {}
};

// The server and a program folder with a catalog and the photos, shared by both measurements.
struct Fixture
{
    Fixture()
    {
        QDir(server.root()).mkpath(QStringLiteral("torvane/img"));
        QDir(program.path()).mkpath(QStringLiteral("jpg"));
        auto write = [](const QString& path, qsizetype size) {
            QByteArray bytes(size, Qt::Uninitialized);
            for (char& b : bytes) {
                b = static_cast<char>(QRandomGenerator::global()->bounded(256));
            }
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == size;
        };
        ok = server.error().isEmpty() && write(program.filePath(QStringLiteral("tesmar.xml")), 40 * 1024);
        for (int i = 0; ok && i < PhotoCount; ++i) {
            const QString path = program.filePath(QStringLiteral("jpg/foto%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            ok = write(path, PhotoBytes);
            photos.append(path);
        }
    }

    // Empties the remote photo folder, so both measurements upload into the same state.
    void clearRemote() const
    {
        QDir img(server.root() + QStringLiteral("/torvane/img"));
        for (const QString& name : img.entryList(QDir::Files)) {
            img.remove(name);
        }
    }

    bool remoteComplete() const
    {
        return QDir(server.root() + QStringLiteral("/torvane/img")).entryList(QDir::Files).size() == PhotoCount;
    }

    FtpTestServer server;
    QTemporaryDir program;
    QStringList photos;
    bool ok = false;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The two commands are timed in turns, round after round, so that a change in the
// machine's load between them falls on both alike; each benchmark then reports its
// own rounds.
struct Rounds
{
    std::vector<double> curlSeconds;
    std::vector<double> runSeconds;
    std::string error;
};

constexpr int RoundCount = 5;

Rounds measure()
{
    Rounds rounds;
    Fixture& f = fixture();
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (!f.ok || curl.isEmpty()) {
        rounds.error = "no server, files or curl";
        return rounds;
    }
    // curl expands "{a,b,...}" itself and sends every file over its one connection.
    const QStringList arguments{QStringLiteral("-sS"),
                                QStringLiteral("--user"),
                                QStringLiteral("%1:%2").arg(QString::fromLatin1(FtpTestServer::User),
                                                            QString::fromLatin1(FtpTestServer::Password)),
                                QStringLiteral("-T"),
                                u'{' + f.photos.join(u',') + u'}',
                                QStringLiteral("ftp://%1/torvane/img/").arg(f.server.address())};
    PublishSettings settings;
    settings.server = f.server.address();
    settings.user = QString::fromLatin1(FtpTestServer::User);
    settings.password = QString::fromLatin1(FtpTestServer::Password);
    settings.onlyChanges = false; // the whole folder every time, as curl sends it
    NoPause pause;
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };

    for (int i = 0; i < RoundCount; ++i) {
        f.clearRemote();
        const auto curlStart = Clock::now();
        QProcess process;
        process.start(curl, arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0 || !f.remoteComplete()) {
            rounds.error = "curl did not upload every photo";
            return rounds;
        }
        rounds.curlSeconds.push_back(seconds(Clock::now() - curlStart));

        f.clearRemote();
        const auto runStart = Clock::now();
        PublishRun run(f.program.path(), CurlFtpClient::factory(), pause);
        const PublishOutcome outcome = run.run(settings);
        if (outcome.result != PublishOutcome::Result::Finished || !f.remoteComplete()) {
            rounds.error = "the run did not upload every photo: " + outcome.firstError.toStdString();
            return rounds;
        }
        rounds.runSeconds.push_back(seconds(Clock::now() - runStart));
    }
    return rounds;
}

const Rounds& rounds()
{
    static const Rounds r = measure();
    return r;
}

void report(benchmark::State& state, const std::vector<double>& times)
{
    if (!rounds().error.empty()) {
        state.SkipWithError(rounds().error.c_str());
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(times.at(i++));
    }
}

void Publish_Baseline(benchmark::State& state)
{
    report(state, rounds().curlSeconds);
}

void Publish_PublishRun(benchmark::State& state)
{
    report(state, rounds().runSeconds);
}

BENCHMARK(Publish_Baseline)
    ->Name("Publish/Baseline")
    ->UseManualTime()
    ->Iterations(RoundCount)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Publish_PublishRun)
    ->Name("Publish/PublishRun")
    ->UseManualTime()
    ->Iterations(RoundCount)
    ->Unit(benchmark::kMillisecond);

// Republishing after one photo changed, over a link that takes 40 ms for every server reply,
// against uploading just that photo and the catalog over one session of the same client.
struct SlowLinkFixture
{
    static constexpr int Photos = 300;

    SlowLinkFixture()
    {
        QDir(program.path()).mkpath(QStringLiteral("jpg"));
        ok = server.error().isEmpty() && write(program.filePath(QStringLiteral("tesmar.xml")), 40 * 1024);
        QList<PhotoFile> manifest;
        for (int i = 0; ok && i < Photos; ++i) {
            const QString name = QStringLiteral("foto%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            const QByteArray bytes = randomBytes(PhotoBytes);
            ok = write(program.filePath(QStringLiteral("jpg/") + name), bytes) &&
                 server.writeFile(QStringLiteral("torvane/img/") + name, bytes);
            manifest.append({name, bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()});
        }
        // The server as a previous run left it: every photo and its manifest.
        ok = ok && server.writeFile(QStringLiteral("torvane/img/.tesmar-publicado"),
                                    PublishPlanner::formatManifest(manifest));
    }

    static QByteArray randomBytes(qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& b : bytes) {
            b = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        return bytes;
    }
    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    static bool write(const QString& path, qsizetype size) { return write(path, randomBytes(size)); }

    FtpTestServer server{{QStringLiteral("--reply-delay"), QStringLiteral("40")}};
    QTemporaryDir program;
    bool ok = false;
};

Rounds measureRepublish()
{
    Rounds rounds;
    SlowLinkFixture f;
    if (!f.ok) {
        rounds.error = "no server or files";
        return rounds;
    }
    PublishSettings settings;
    settings.server = f.server.address();
    settings.user = QString::fromLatin1(FtpTestServer::User);
    settings.password = QString::fromLatin1(FtpTestServer::Password);
    settings.onlyChanges = true;
    settings.knownLogin = true; // the dealer's case: the settings that worked last time
    const FtpAccount account{settings.server, settings.user, settings.password};
    const QString photo = f.program.filePath(QStringLiteral("jpg/foto000.jpg"));
    const QString catalog = f.program.filePath(QStringLiteral("tesmar.xml"));
    NoPause pause;
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };

    for (int i = 0; i < RoundCount; ++i) {
        const auto baseStart = Clock::now();
        CurlFtpClient client;
        if (!client.openFtpConnection(account) || !client.putfile(QStringLiteral("/torvane/img/foto000.jpg"), photo) ||
            !client.putfile(QStringLiteral("/torvane/tesmar.xml"), catalog)) {
            rounds.error = "the plain upload failed";
            return rounds;
        }
        client.Endcon();
        rounds.curlSeconds.push_back(seconds(Clock::now() - baseStart));

        // One photo changed since the last run.
        if (!SlowLinkFixture::write(photo, PhotoBytes)) {
            rounds.error = "could not change the photo";
            return rounds;
        }
        const auto runStart = Clock::now();
        PublishRun run(f.program.path(), CurlFtpClient::factory(), pause);
        const PublishOutcome outcome = run.run(settings);
        if (outcome.result != PublishOutcome::Result::Finished) {
            rounds.error = "the run failed: " + outcome.firstError.toStdString();
            return rounds;
        }
        rounds.runSeconds.push_back(seconds(Clock::now() - runStart));
    }
    return rounds;
}

const Rounds& republishRounds()
{
    static const Rounds r = measureRepublish();
    return r;
}

void reportRepublish(benchmark::State& state, const std::vector<double>& times)
{
    if (!republishRounds().error.empty()) {
        state.SkipWithError(republishRounds().error.c_str());
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(times.at(i++));
    }
}

void Republish_Baseline(benchmark::State& state)
{
    reportRepublish(state, republishRounds().curlSeconds);
}

void Republish_OneChanged(benchmark::State& state)
{
    reportRepublish(state, republishRounds().runSeconds);
}

BENCHMARK(Republish_Baseline)
    ->Name("Republish/Baseline")
    ->UseManualTime()
    ->Iterations(RoundCount)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Republish_OneChanged)
    ->Name("Republish/OneChanged")
    ->UseManualTime()
    ->Iterations(RoundCount)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}
