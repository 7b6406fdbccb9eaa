// Which file the start-up, login and new-message sounds play: one rule for every caller.
#include "core/programfolder.h"
#include "files/startupsound.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Checks which file StartupSound gives for the start-up sound and the new-message sound under
// different general settings: the chosen file, the default, or none.
class TestStartupSound : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void file_data();
    void file();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestStartupSound::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    ProgramFolder::setHome(m_home->path());
    // Only мой.wav is created. The default sndStartup.wav and sndMsg.wav never exist, yet the rows
    // expect them, so defaults are returned without an existence check while chosen files are
    // checked.
    QVERIFY(TextFile::writeBytes(QStringLiteral("\\Sounds\\мой.wav"), "RIFF"));
}

void TestStartupSound::cleanup()
{
    m_home.reset();
}

void TestStartupSound::file_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("startup"); // relative to the program folder; "" for silence
    QTest::addColumn<QString>("message");
    // With no settings file, both sounds are silent.
    QTest::newRow("no settings: silent") << ""
                                         << ""
                                         << "";
    // PlaySounds=1 silences both sounds, even when the chosen start-up file exists.
    QTest::newRow("sounds off") << "PlaySounds=1\r\nPlaySoundsHello=\\Sounds\\мой.wav\r\n"
                                << ""
                                << "";
    QTest::newRow("defaults") << "PlaySounds=0\r\n"
                              << "/Sounds/sndStartup.wav"
                              << "/Sounds/sndMsg.wav";
    QTest::newRow("empty values: defaults") << "PlaySounds=0\r\nPlaySoundsOpov=\r\nPlaySoundsHello=\r\n"
                                            << "/Sounds/sndStartup.wav"
                                            << "/Sounds/sndMsg.wav";
    // A stored program-relative path with backslashes resolves inside the program folder to
    // /Sounds/мой.wav.
    QTest::newRow("chosen program path") << "PlaySounds=0\r\nPlaySoundsHello=\\Sounds\\мой.wav\r\n"
                                         << "/Sounds/мой.wav"
                                         << "/Sounds/sndMsg.wav";
    // A chosen file that does not exist falls back to the default, for a program-relative path and
    // for an absolute drive path alike.
    QTest::newRow("chosen file missing: default")
        << "PlaySounds=0\r\nPlaySoundsOpov=\\Sounds\\нет.wav\r\nPlaySoundsHello=C:\\Звуки\\нет.wav\r\n"
        << "/Sounds/sndStartup.wav"
        << "/Sounds/sndMsg.wav";
    // PlaySoundsOpov picks the new-message sound and PlaySoundsHello the start-up sound; each
    // falls back on its own.
    QTest::newRow("new-message sound chosen") << "PlaySounds=0\r\nPlaySoundsOpov=\\Sounds\\мой.wav\r\n"
                                              << "/Sounds/sndStartup.wav"
                                              << "/Sounds/мой.wav";
}

void TestStartupSound::file()
{
    QFETCH(QString, settings);
    QFETCH(QString, startup);
    QFETCH(QString, message);
    if (!settings.isEmpty())
        QVERIFY(TextFile::writeAll(GeneralSettings::FilePath, settings));
    const Settings read = Settings::read();
    // An empty expected path means silence and is compared with an empty QString. Otherwise the
    // relative part is appended to the home path, so "/Sounds/sndMsg.wav" becomes the temporary
    // folder's path followed by that suffix.
    const auto expected = [this](const QString &relative) {
        return relative.isEmpty() ? QString() : m_home->path() + relative;
    };
    QCOMPARE(StartupSound::file(read), expected(startup));
    QCOMPARE(StartupSound::messageFile(read), expected(message));
}

QTEST_GUILESS_MAIN(TestStartupSound)
#include "tst_startupsound.moc"
