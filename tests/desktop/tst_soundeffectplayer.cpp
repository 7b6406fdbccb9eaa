/*
 * Tests SoundEffectPlayer on WAV files built in memory. Helpers pack integers in either byte
 * order, wrap chunks in a RIFF or RIFX container and make a sine tone. initTestCase writes three
 * files into a temporary folder that all tests share. playableWav checks the static format test
 * against hand-built headers, row by row, and has Qt's own loader read each accepted file. The
 * other tests drive play(), isBusy() and soundEnded, mostly through a subclass that claims an
 * audio output, so the playback path runs even without a sound card.
 */
#include "desktop/soundeffectplayer.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// One chunk as riff() lays it out: a four-byte id, a four-byte size field and the body.
struct Chunk
{
    QByteArray id;
    QByteArray body;
    // A non-negative declaredSize is written as it is, whatever the body's length, and drops the
    // pad byte; rows use it to forge lying or truncated headers.
    qint64 declaredSize = -1; // -1: the body's size
};

// Writes the low `size` bytes of value, least significant first unless bigEndian; for example,
// 0x1234 with size 2 gives 34 12, or 12 34 big-endian.
QByteArray number(quint32 value, int size, bool bigEndian)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[bigEndian ? size - 1 - i : i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// Writes each chunk's id, size and body in order, then puts the outer id and the total length in
// front. The length counts "WAVE" and all chunks but not the outer 8 bytes, so an empty list gives
// a 12-byte file that declares 4.
QByteArray riff(const QList<Chunk> &chunks, bool bigEndian = false)
{
    QByteArray body = "WAVE";
    for (const Chunk &chunk : chunks) {
        const qint64 size = chunk.declaredSize >= 0 ? chunk.declaredSize : chunk.body.size();
        body += chunk.id + number(quint32(size), 4, bigEndian) + chunk.body;
        // An odd body gets the pad byte RIFF requires, but only with a true size: a 3-byte body
        // takes 4 bytes in the file while its size field still says 3.
        if (chunk.body.size() % 2 != 0 && chunk.declaredSize < 0)
            body += '\0';
    }
    return (bigEndian ? "RIFX" : "RIFF") + number(quint32(body.size()), 4, bigEndian) + body;
}

// A 16-byte PCM format body: tag, channels, rate, byte rate, block size and bits. With the
// defaults the block is 1*16/8 = 2 bytes and the byte rate is 16000.
Chunk fmt(int code = 1, int channels = 1, int rate = 8000, int bits = 16, bool bigEndian = false)
{
    const int block = channels * bits / 8;
    return {"fmt ", number(code, 2, bigEndian) + number(channels, 2, bigEndian) + number(rate, 4, bigEndian) +
                        number(rate * block, 4, bigEndian) + number(block, 2, bigEndian) +
                        number(bits, 2, bigEndian)};
}

// A 440 Hz tone, 8 kHz 16-bit mono.
QByteArray tone(int milliseconds)
{
    QByteArray pcm;
    // 8 samples per millisecond at 8 kHz, 2 bytes each, so tone(50) gives 400 samples or 800
    // bytes; an amplitude of 8000 stays within qint16.
    for (int i = 0; i < 8 * milliseconds; ++i)
        pcm += number(quint16(qint16(8000 * std::sin(2 * M_PI * 440 * i / 8000))), 2, false);
    return pcm;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only if the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Reaches the effect even on a machine without sound, where its sink never
// starts: the time limit has to end it.
class AlwaysAudioPlayer : public SoundEffectPlayer
{
protected:
    // Reports an output even where none exists, so play() goes on to the effect.
    bool hasAudioOutput() const override { return true; }
};

class TestSoundEffectPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void unplayableFileIsSilent_data();
    void unplayableFileIsSilent();
    void soundPlaysOrFailsSilently();
    void playableWav_data();
    void playableWav();
    void stuckSoundReleasedAtTimeLimit();
    void nextSoundCutsOffCurrent();
    void playerEndsWhileBusy();

private:
    // Holds every file the tests write, and is removed with its contents when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_tone;
    QString m_longTone;
    QString m_broken;
};

void TestSoundEffectPlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tone = m_dir.filePath(QStringLiteral("sndMsg.wav"));
    m_longTone = m_dir.filePath(QStringLiteral("sndStartup.wav"));
    m_broken = m_dir.filePath(QStringLiteral("broken.wav"));
    QVERIFY(writeFile(m_tone, riff({fmt(), {"data", tone(50)}})));
    // 3000 ms, or 48000 bytes: used where a sound must still be in progress when the next play()
    // comes.
    QVERIFY(writeFile(m_longTone, riff({fmt(), {"data", tone(3000)}})));
    // A header that promises more than the file holds.
    QVERIFY(writeFile(m_broken, riff({fmt(), {"data", tone(50), 100000}})));
}

void TestSoundEffectPlayer::unplayableFileIsSilent_data()
{
    QTest::addColumn<QString>("path");

    // A non-ASCII name in a subfolder that does not exist.
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("Sounds/нет.wav"));
    QTest::newRow("empty path") << QString();
    // A path that exists but is a folder, not a file.
    QTest::newRow("folder") << m_dir.path();
    QTest::newRow("truncated") << m_broken;
}

void TestSoundEffectPlayer::unplayableFileIsSilent()
{
    QFETCH(QString, path);

    // Any warning at all fails the row, so refusing these paths must leave the log quiet.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    AlwaysAudioPlayer player;
    QSignalSpy ended(&player, &SoundEffectPlayer::soundEnded);
    player.play(path);
    // Checked right after play() returns: the refusal needs no event loop turn, and since nothing
    // started, soundEnded never comes.
    QVERIFY(!player.isBusy());
    QCOMPARE(ended.size(), 0);
}

void TestSoundEffectPlayer::soundPlaysOrFailsSilently()
{
    // Played on a sound card, or skipped for want of one (as on a build machine):
    // either way the player is free again soon and nothing else happens.
    SoundEffectPlayer player;
    player.play(m_tone);
    // Allows up to 10 seconds for either outcome, running the event loop meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(!player.isBusy(), 10000);
}

void TestSoundEffectPlayer::playableWav_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("playable");

    // 10 ms of tone: 80 samples, or 160 bytes.
    const QByteArray pcm = tone(10);
    QTest::newRow("pcm 16") << riff({fmt(), {"data", pcm}}) << true;
    // The block is 2*8/8 = 2 bytes; 100 bytes of 0x80, the midpoint of unsigned 8-bit samples,
    // hold 50 frames.
    QTest::newRow("pcm 8 stereo") << riff({fmt(1, 2, 11025, 8), {"data", QByteArray(100, '\x80')}}) << true;
    // Refused: Qt 6.4 crashes decoding big-endian data.
    QTest::newRow("big-endian") << riff({fmt(1, 1, 8000, 16, true), {"data", pcm}}, true) << false;
    // A 4-byte chunk needs no pad, so the parser only has to skip it to reach fmt.
    QTest::newRow("even chunk before fmt") << riff({{"LIST", "abcd"}, fmt(), {"data", pcm}}) << true;
    // 18 bytes: the 16 standard ones plus a two-byte zero extension size.
    QTest::newRow("fmt of 18 bytes") << riff({{"fmt ", fmt().body + QByteArray(2, '\0')}, {"data", pcm}})
                                     << true;
    QTest::newRow("chunk between fmt and data") << riff({fmt(), {"fact", "abcd"}, {"data", pcm}}) << true;
    // A declared data size of 0 directly after a standard fmt chunk is accepted; the same after
    // another chunk is refused below.
    QTest::newRow("data size 0, standard header") << riff({fmt(), {"data", pcm, 0}}) << true;

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not riff") << QByteArray("ID3\x04\0\0\0\0\0\0 mp3 data") << false;
    QTest::newRow("header only") << riff({}) << false;
    // Four id bytes after the header and no size field, lying beyond the declared RIFF length.
    QTest::newRow("chunk header cut") << riff({}) + "fmt " << false;
    // fmt declares 16 bytes, but the file ends after 10.
    QTest::newRow("fmt cut") << riff({{"fmt ", fmt().body.left(10), 16}}) << false;
    // 14 bytes lack the bits-per-sample field.
    QTest::newRow("short fmt") << riff({{"fmt ", fmt().body.left(14)}, {"data", pcm}}) << false;
    QTest::newRow("no data") << riff({fmt()}) << false;
    QTest::newRow("data before fmt") << riff({{"data", pcm}, fmt()}) << false;
    // Declares 162 data bytes where only 160 follow.
    QTest::newRow("data cut") << riff({fmt(), {"data", pcm, pcm.size() + 2}}) << false;
    // 161 bytes is not a whole number of 2-byte blocks; riff() pads the file, but the size field
    // still says 161.
    QTest::newRow("half a sample") << riff({fmt(), {"data", pcm + 'x'}}) << false;
    QTest::newRow("data size 0 after other chunk")
        << riff({fmt(), {"fact", "abcd"}, {"data", pcm, 0}}) << false;
    // Refused: Qt 6.4 skips it without the pad byte and loses its way.
    QTest::newRow("odd chunk before fmt") << riff({{"LIST", "abc"}, fmt(), {"data", pcm}}) << false;
    // Format tag 3 with 32-bit samples.
    QTest::newRow("float") << riff({fmt(3, 1, 8000, 32), {"data", pcm}}) << false;
    // Blocks of 3 bytes; the 30 bytes make 10 whole samples, so only the bit depth refuses the
    // file.
    QTest::newRow("24 bits") << riff({fmt(1, 1, 8000, 24), {"data", pcm.left(30)}}) << false;
    // Zero channels make the block size 0.
    QTest::newRow("no channels") << riff({fmt(1, 0), {"data", pcm}}) << false;
}

void TestSoundEffectPlayer::playableWav()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, playable);

    // One file per row: Qt caches samples by their address.
    const QString path = m_dir.filePath(QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(".wav"));
    QVERIFY(writeFile(path, bytes));
    QCOMPARE(SoundEffectPlayer::isPlayableWav(path), playable);

    if (playable) {
        // Qt's own loader reads it to the end (only files accepted here may reach it).
        QSoundEffect effect;
        effect.setSource(QUrl::fromLocalFile(path));
        // Waits for Ready, so a load that fails or hangs fails the row.
        QTRY_COMPARE_WITH_TIMEOUT(effect.status(), QSoundEffect::Ready, 10000);
    }
}

void TestSoundEffectPlayer::stuckSoundReleasedAtTimeLimit()
{
    // Without a sound card the sink never starts, as a device that hangs would.
    AlwaysAudioPlayer player;
    // The sink never starts, so only this limit ends the sound.
    player.setTimeLimit(300);
    QSignalSpy ended(&player, &SoundEffectPlayer::soundEnded);
    player.play(m_tone);
    QTRY_VERIFY_WITH_TIMEOUT(!player.isBusy(), 10000);
    // Ending by the time limit sends soundEnded exactly once.
    QCOMPARE(ended.size(), 1);
}

void TestSoundEffectPlayer::nextSoundCutsOffCurrent()
{
    AlwaysAudioPlayer player;
    player.setTimeLimit(300);
    QSignalSpy ended(&player, &SoundEffectPlayer::soundEnded);
    player.play(m_longTone);
    // Still busy: the sink has not started and the limit is not yet reached.
    QVERIFY(player.isBusy());

    player.play(m_tone);
    // Sent inside the second play(), before it returned.
    QCOMPARE(ended.size(), 1); // the first ended as the second began
    QVERIFY(player.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!player.isBusy(), 10000);
    // The second sound ended by its own time limit.
    QCOMPARE(ended.size(), 2);

    // A missing file also cuts off what plays.
    player.play(m_longTone);
    player.play(m_dir.filePath(QStringLiteral("нет.wav")));
    // The refused file leaves the player idle, yet the sound it replaced still counts as ended.
    QVERIFY(!player.isBusy());
    QCOMPARE(ended.size(), 3);
}

void TestSoundEffectPlayer::playerEndsWhileBusy()
{
    auto player = std::make_unique<AlwaysAudioPlayer>();
    player->play(m_longTone);
    QVERIFY(player->isBusy());
    // Destroys the player while a sound is still in progress.
    player.reset(); // no crash, no leak of the effect
}

QTEST_GUILESS_MAIN(TestSoundEffectPlayer)
#include "tst_soundeffectplayer.moc"
