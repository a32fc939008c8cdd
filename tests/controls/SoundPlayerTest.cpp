/*
 * Checks that the wave files shipped with the program are short 16-bit PCM, that playing good,
 * broken or absent files does no harm, and how relative sound paths are resolved. A small RIFF
 * reader supplies the format figures, so the sound checks need no audio device. The path test
 * builds a tree of empty files, moves the process into it and asks for the same names with
 * different folder lists.
 */
#include "QtSoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

struct WaveFormat
{
    quint16 audioFormat = 0;
    quint16 bitsPerSample = 0;
    quint32 byteRate = 0;
    quint32 dataBytes = 0;
};

// Reads the format and data chunk sizes of a RIFF wave file; nullopt when it is no wave file.
std::optional<WaveFormat> ReadWaveFormat(const QByteArray& bytes)
{
    // The twelve bytes are the tag, a 32-bit length and the form type. The length itself is not
    // compared with the real size of the file.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        return std::nullopt;
    }
    WaveFormat format;
    bool haveFormat = false;
    // Walks chunk by chunk; the condition guarantees that the 8-byte chunk header can be read
    // before it is touched.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const char* body = bytes.constData() + at + 8;
        // The body is checked to hold 16 bytes because the reads below go up to offset 15 of it.
        if (id == "fmt " && size >= 16 && at + 8 + 16 <= bytes.size()) {
            format.audioFormat = qFromLittleEndian<quint16>(body);
            format.byteRate = qFromLittleEndian<quint32>(body + 8);
            format.bitsPerSample = qFromLittleEndian<quint16>(body + 14);
            haveFormat = true;
        } else if (id == "data") {
            // This is the size the chunk header declares, not a count of bytes found in the file.
            format.dataBytes = size;
        }
        // RIFF chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + qsizetype(size) + (size % 2);
    }
    return haveFormat ? std::optional(format) : std::nullopt;
}

} // namespace

TEST(QtSoundPlayer, ShippedSoundsAreShort16BitPcmAndPlayWithoutBlocking)
{
    QtSoundPlayer player;
    for (const char* name : {"over.wav", "click.wav"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(TESMAR_SOURCE_DIR "/assets/resources/") + QLatin1String(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<WaveFormat> format = ReadWaveFormat(file.readAll());
        ASSERT_TRUE(format.has_value());
        EXPECT_EQ(format->audioFormat, 1); // PCM
        EXPECT_EQ(format->bitsPerSample, 16);
        ASSERT_GT(format->byteRate, 0u);
        // Data bytes divided by bytes per second gives the playing time, here under half a second.
        EXPECT_LT(double(format->dataBytes) / format->byteRate, 0.5);
        // This machine may have no audio device: playing must neither block nor fail.
        player.Play(path);
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile garbage(folder.filePath(QStringLiteral("garbage.wav")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("RIFF....WAVEnot really");
    garbage.close();
    player.Play(garbage.fileName());
    player.Play(folder.filePath(QStringLiteral("missing.wav")));
    player.Play(folder.path());
    player.Play(QString());
    // Keeps the event loop running while the player still exists, so that anything the calls above
    // queued is handled inside the test.
    QTest::qWait(200);
    EXPECT_FALSE(ReadWaveFormat("RIFF....WAVEnot really").has_value());
}

TEST(QtSoundPlayer, RelativeSoundsAreFoundFromTheCurrentFolderThenTheProgramsFolders)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir root(folder.path());
    for (const char* file : {"cwd/resources/over.wav",
                             "exe/resources/click.wav",
                             "share/resources/over.wav",
                             "share/resources/click.wav"}) {
        ASSERT_TRUE(root.mkpath(QFileInfo(root.filePath(file)).path()));
        QFile sound(root.filePath(file));
        // Opening for writing creates an empty file, which is enough as the lookups below never
        // play it.
        ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    }
    // The current folder belongs to the whole process. The checks after the change are EXPECTs, so
    // a failing one still reaches the line that restores it.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.filePath("cwd")));
    const QStringList folders{root.filePath("exe"), root.filePath("share")};
    const QString over = QStringLiteral("./resources/over.wav");
    const QString click = QStringLiteral("./resources/click.wav");
    EXPECT_EQ(QtSoundPlayer::locate(over, folders), over); // the current folder first, as given
    EXPECT_EQ(QtSoundPlayer::locate(click, folders), root.filePath("exe/resources/click.wav"));
    EXPECT_EQ(QtSoundPlayer::locate(click, {root.filePath("share")}), root.filePath("share/resources/click.wav"));
    EXPECT_EQ(QtSoundPlayer::locate(QStringLiteral("./resources/none.wav"), folders), "");
    EXPECT_EQ(QtSoundPlayer::locate(click, {}), "");
    EXPECT_EQ(QtSoundPlayer::locate("/absent/over.wav", folders), "/absent/over.wav"); // absolute: not searched
    EXPECT_EQ(QtSoundPlayer::locate(QString(), folders), "");
    ASSERT_TRUE(QDir::setCurrent(previous));
}
