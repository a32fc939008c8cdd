// Publishing 200 photos of 10 KB to the loopback FTP server, with no status pauses,
// against one curl command uploading the same files over one connection. Before each
// upload the remote photo folder is emptied, so both send the same files into the
// same state (the run also lists the empty folder and sends the catalog).
#include "CurlFtpClient.h"
#include "FtpTestServer.h"
#include "Pause.h"
#include "PublishRun.h"
#include "RatioReporter.h"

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

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}
