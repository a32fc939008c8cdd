// Publishing 200 photos of 10 KB to the loopback FTP server, with no status pauses,
// against one curl command uploading the same files over one connection.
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

#include <memory>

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

void Publish_Baseline(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (!f.ok || curl.isEmpty()) {
        state.SkipWithError("no server, files or curl");
        return;
    }
    // curl expands "{a,b,...}" itself and sends every file over its one connection.
    const QStringList arguments{QStringLiteral("-sS"),
                                QStringLiteral("--user"),
                                QStringLiteral("%1:%2").arg(QString::fromLatin1(FtpTestServer::User),
                                                            QString::fromLatin1(FtpTestServer::Password)),
                                QStringLiteral("-T"),
                                u'{' + f.photos.join(u',') + u'}',
                                QStringLiteral("ftp://%1/torvane/img/").arg(f.server.address())};
    for (auto _ : state) {
        state.PauseTiming();
        f.clearRemote();
        state.ResumeTiming();
        QProcess process;
        process.start(curl, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    if (!f.remoteComplete()) {
        state.SkipWithError("curl did not upload every photo");
    }
}

void Publish_PublishRun(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("no server or files");
        return;
    }
    PublishSettings settings;
    settings.server = f.server.address();
    settings.user = QString::fromLatin1(FtpTestServer::User);
    settings.password = QString::fromLatin1(FtpTestServer::Password);
    NoPause pause;
    for (auto _ : state) {
        state.PauseTiming();
        f.clearRemote();
        state.ResumeTiming();
        PublishRun run(f.program.path(), CurlFtpClient::factory(), pause);
        const PublishOutcome outcome = run.run(settings);
        if (outcome.result != PublishOutcome::Result::Finished) {
            state.SkipWithError(outcome.firstError.toStdString().c_str());
            return;
        }
    }
    if (!f.remoteComplete()) {
        state.SkipWithError("the run did not upload every photo");
    }
}

BENCHMARK(Publish_Baseline)->Name("Publish/Baseline")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(Publish_PublishRun)->Name("Publish/PublishRun")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}
