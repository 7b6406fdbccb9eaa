// The program folder is checked before the program touches it: a missing folder and a
// folder another running Korvane holds are refused.
#include "app/programstart.h"
#include "files/storedlogin.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class tst_ProgramStart : public QObject
{
    Q_OBJECT

private slots:
    void secondClaimRefused();
    void lockOfDeadProgramTakenOver();
    void missingFolderRefusedAndNotCreated();
    void programRefusesFolderInUse_data();
    void programRefusesFolderInUse();
    void programRefusesMissingFolder();
    void headlessStartSaysWhatIsMissing_data();
    void headlessStartSaysWhatIsMissing();
    void autoLoginScriptLinesAreReadBack();
    void startWithoutDisplayDoesNotAbort_data();
    void startWithoutDisplayDoesNotAbort();

private:
    static QStringList folderContents(const QString &folder);
    // Writes a program file as Windows-1251 text with CR LF.
    static void writeFile(const QString &home, const QString &name, const QByteArray &lines);
    static QByteArray autoLoginLines(const QByteArray &input, int *exitCode);
    // Path of the built korvane binary, set at build time through KORVANE_BINARY_DIR.
    static QString program() { return QStringLiteral(KORVANE_BINARY_DIR "/mainwindow/korvane"); }
};

// Every name under folder with its bytes' hash and its change times: what a second
// instance must leave byte for byte as it was.
QStringList tst_ProgramStart::folderContents(const QString &folder)
{
    QStringList contents;
    // Hidden and system entries are included, so lock files and dot-folders such as .korvane count
    // too.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray hash;
        // Folders get an empty hash. So does a file that cannot be opened, whose entry then
        // compares by path, size and time alone.
        if (info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        }
        // Each entry is path, size, SHA-1 hex and last change time in milliseconds, so any change
        // to bytes, size or time makes two lists differ.
        contents.append(QStringLiteral("%1 %2 %3 %4")
                            .arg(path)
                            .arg(info.size())
                            .arg(QString::fromLatin1(hash))
                            .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    // QDirIterator gives no fixed order, so the list is sorted to make two walks of an unchanged
    // folder compare equal.
    contents.sort();
    return contents;
}

void tst_ProgramStart::secondClaimRefused()
{
    QTemporaryDir home;
    // The first claim holds the lock through first.lock. It is not const so the lock can be
    // released below.
    ProgramStart::Claim first = ProgramStart::claimFolder(home.path());
    QVERIFY(first.ok);
    const ProgramStart::Claim second = ProgramStart::claimFolder(home.path());
    // A second claim on the same folder in the same process is refused while the first lock is
    // held.
    QVERIFY(!second.ok);
    QCOMPARE(second.refusal, QStringLiteral("Korvane уже запущен с этой папкой программы: ") + home.path());
    // Resetting the lock releases the folder, after which a new claim succeeds.
    first.lock.reset();
    QVERIFY(ProgramStart::claimFolder(home.path()).ok);
}

// A lock file whose owning process has ended is treated as stale and taken over.
void tst_ProgramStart::lockOfDeadProgramTakenOver()
{
    QTemporaryDir home;
    // A lock file left behind by a run that was killed: its process is gone.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    QVERIFY(gone.waitForFinished(10000));
    // The id of a process that has already finished; the test falls back to 999999 when processId
    // is not positive.
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
    QFile stale(QDir(home.path()).filePath(ProgramStart::LockFileName));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // The lock file names the ended process, the program and this host, so its owner looks local
    // and gone.
    stale.write(QByteArray::number(deadPid) + "\nkorvane\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    QVERIFY(ProgramStart::claimFolder(home.path()).ok);
}

// Claiming a path that does not exist is refused, the refusal text ends with the path, and the
// folder is not created.
void tst_ProgramStart::missingFolderRefusedAndNotCreated()
{
    QTemporaryDir parent;
    const QString missing = parent.filePath(QStringLiteral("нет такой"));
    const ProgramStart::Claim claim = ProgramStart::claimFolder(missing);
    QVERIFY(!claim.ok);
    QVERIFY(claim.refusal.endsWith(missing));
    QVERIFY(!QFileInfo::exists(missing));
}

// The rows start the second program under a display's default platform and under the offscreen
// one.
void tst_ProgramStart::programRefusesFolderInUse_data()
{
    QTest::addColumn<bool>("offscreen");
    QTest::newRow("with a display's platform") << false;
    QTest::newRow("offscreen") << true;
}

// A second Korvane on a folder the first one holds changes nothing in it: no journal a
// killed run left is replayed or removed, no log is made, no leftover is taken in.
void tst_ProgramStart::programRefusesFolderInUse()
{
    QFETCH(bool, offscreen);
    QTemporaryDir home;
    // A folder as a previous run leaves it: marker, distribution list, agreement, general settings
    // and one statistics file.
    writeFile(home.path(), QStringLiteral("Выход.txt"), "1\r\n");
    writeFile(home.path(), QStringLiteral("Настройки/Распределение.txt"), "2 100002 secret 0\r\n");
    writeFile(home.path(), QStringLiteral("Разрешение.txt"), "1\r\n");
    writeFile(home.path(), QStringLiteral("Настройки/Общие.txt"), "AutoEnter=0\r\n");
    writeFile(home.path(), QStringLiteral("Статистика/01.01.2026/100001.txt"), "a\r\n");
    // What a killed run leaves for a start to take in.
    writeFile(home.path(), QStringLiteral(".appends.journal"),
              "+3 26 3 0\nСтатистика/01.01.2026/100001.txtb\r\n");
    // The log journal is named after today's real date in the dd.MM.yyyy form.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    writeFile(home.path(), QStringLiteral("Логи/") + today + QStringLiteral(".txt.journal"),
              "+12\nстрока\r\n");
    writeFile(home.path(), QStringLiteral("Логи/логи.txt.journal"), "+12\nстрока\r\n");
    writeFile(home.path(), QStringLiteral(".korvane/rewrites.journal"), "+ 00 - 1 2 3 4 5 - 0\n");
    writeFile(home.path(), QStringLiteral(".korvane/kept/Ab12Cd"), "old\r\n");
    // This process holds the folder's lock while the second program starts.
    const ProgramStart::Claim running = ProgramStart::claimFolder(home.path());
    QVERIFY(running.ok);
    // The snapshot is taken after the claim, so the lock file itself is part of what must stay
    // unchanged.
    const QStringList before = folderContents(home.path());

    QProcess second;
    // Channels are merged so the refusal is found whether it goes to standard output or standard
    // error.
    second.setProcessChannelMode(QProcess::MergedChannels);
    if (offscreen) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
    }
    second.start(program(), {QStringLiteral("--home"), home.path()});
    QVERIFY(second.waitForFinished(60000));
    // Exit code 1 is a refusal at start; a missing required file ends with 2 in the tests below.
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(QString::fromUtf8(second.readAll()).contains(QStringLiteral("Korvane уже запущен")));
    // Compares everything under the folder byte for byte, change times included.
    QCOMPARE(folderContents(home.path()), before);
}

void tst_ProgramStart::programRefusesMissingFolder()
{
    QTemporaryDir parent;
    const QString missing = parent.filePath(QStringLiteral("missing"));
    QProcess start;
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.start(program(), {QStringLiteral("--home"), missing});
    QVERIFY(start.waitForFinished(60000));
    QCOMPARE(start.exitCode(), 1);
    QVERIFY(QString::fromUtf8(start.readAll()).contains(missing));
    // The refused start must not create the missing folder.
    QVERIFY(!QFileInfo::exists(missing));
}

// Writes the bytes exactly as given, and callers pass CR LF text. A failed QVERIFY returns from
// this helper only, so the test continues without the file.
void tst_ProgramStart::writeFile(const QString &home, const QString &name, const QByteArray &lines)
{
    const QString path = QDir(home).filePath(name);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines);
}

// Feeds input to scripts/autologin.sh on standard input and returns what it prints. If the script
// does not finish within 60 s, the result is empty and exitCode is left unchanged.
QByteArray tst_ProgramStart::autoLoginLines(const QByteArray &input, int *exitCode)
{
    QProcess script;
    script.start(QStringLiteral(KORVANE_SOURCE_DIR "/scripts/autologin.sh"), {});
    script.write(input);
    script.closeWriteChannel();
    if (!script.waitForFinished(60000))
        return {};
    *exitCode = script.exitCode();
    return script.readAllStandardOutput();
}

void tst_ProgramStart::headlessStartSaysWhatIsMissing_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("named");
    QTest::newRow("an empty folder") << QStringList() << QStringLiteral("Распределение.txt");
    QTest::newRow("no agreement") << QStringList{QStringLiteral("list")} << QStringLiteral("Разрешение.txt");
    // A list line with a number but no password is left out, so the error text names the dropped
    // line.
    QTest::newRow("a list whose only line has no password")
        << QStringList{QStringLiteral("bad list"), QStringLiteral("agreement")}
        << QStringLiteral("line left out: 2 100002");
    // With the list and the agreement present, what remains is the automatic log-in line in the
    // general settings.
    QTest::newRow("no automatic log-in")
        << QStringList{QStringLiteral("list"), QStringLiteral("agreement")} << QStringLiteral("AutoEnter=1");
}

// Offscreen nobody answers a box: a first start ends at once and names the file to write.
void tst_ProgramStart::headlessStartSaysWhatIsMissing()
{
    // The rows add files step by step: an empty folder names the list, then the agreement, then
    // the bad line, then AutoEnter=1.
    QFETCH(QStringList, present);
    QFETCH(QString, named);
    QTemporaryDir home;
    if (present.contains(QLatin1String("list")))
        writeFile(home.path(), QStringLiteral("Настройки/Распределение.txt"), "2 100002 secret 0\r\n");
    if (present.contains(QLatin1String("bad list")))
        writeFile(home.path(), QStringLiteral("Настройки/Распределение.txt"), "2 100002\r\n");
    if (present.contains(QLatin1String("agreement")))
        writeFile(home.path(), QStringLiteral("Разрешение.txt"), "1\r\n");

    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    start.setProcessEnvironment(environment);
    start.start(program(), {QStringLiteral("--home"), home.path()});
    QVERIFY(start.waitForFinished(60000));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    // Exit code 2 means the folder was claimed but something required is missing; the missing item
    // must be named on standard error.
    QCOMPARE(start.exitCode(), 2);
    const QString said = QString::fromUtf8(start.readAllStandardError());
    QVERIFY2(said.contains(named), qPrintable(said));
}

// The script's lines are what the auto-login page would have stored for the number and
// password; a bad number or a password the scramble cannot hold is refused.
void tst_ProgramStart::autoLoginScriptLinesAreReadBack()
{
    int exitCode = -1;
    // 2147483647 is the largest signed 32-bit value. The password holds a space and a tilde to
    // check that printable ASCII survives the encoding.
    const QByteArray lines = autoLoginLines("2147483647\nPa ss~1\n", &exitCode);
    QCOMPARE(exitCode, 0);
    QByteArray number;
    QByteArray password;
    for (const QByteArray &line : lines.split('\n')) {
        if (line.startsWith("AutoICQNumber="))
            number = line.mid(14).trimmed();
        if (line.startsWith("AutoPassword="))
            password = line.mid(13).trimmed();
    }
    // The automatic log-in switch must be the first line, ending in CR LF.
    QVERIFY(lines.startsWith("AutoEnter=1\r\n"));
    // Decoding the two stored values must give back exactly the number and password that were fed
    // to the script.
    const std::optional<StoredLogin::Credentials> stored =
        StoredLogin::decode(QString::fromLatin1(number), QString::fromLatin1(password));
    QVERIFY(stored);
    QCOMPARE(stored->uin, 2147483647);
    QCOMPARE(stored->password, QStringLiteral("Pa ss~1"));

    // Refused inputs: a number with a letter, 2147483648 (one past the signed 32-bit range), an
    // empty password and a non-ASCII password. Each must print nothing and exit with 1.
    for (const QByteArray &bad : {QByteArray("12a\nsecret\n"), QByteArray("2147483648\nsecret\n"),
                                  QByteArray("100001\n\n"), QByteArray("100001\nпароль\n")}) {
        QVERIFY(autoLoginLines(bad, &exitCode).isEmpty());
        QCOMPARE(exitCode, 1);
    }
}

void tst_ProgramStart::startWithoutDisplayDoesNotAbort_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("named");
    // A missing folder ends with 1 and the not-found message. An empty folder gets past the claim
    // and ends with 2, naming the list file.
    QTest::newRow("missing folder") << false << 1 << QStringLiteral("Папка программы не найдена");
    QTest::newRow("empty folder") << true << 2 << QStringLiteral("Распределение.txt");
}

// A service manager starts the bot with no display and no platform chosen: the program
// picks the offscreen one itself instead of aborting, and says what it needs.
void tst_ProgramStart::startWithoutDisplayDoesNotAbort()
{
    QFETCH(bool, folderExists);
    QFETCH(int, status);
    QFETCH(QString, named);
    QTemporaryDir parent;
    // A non-ASCII folder name checks that the path reaches the program intact.
    const QString home = parent.filePath(QStringLiteral("бот"));
    if (folderExists)
        QVERIFY(QDir().mkpath(home));

    // Nothing but the sanitizers' options, which say nothing of a display.
    QProcessEnvironment environment;
    // The environment starts empty, so neither DISPLAY nor QT_QPA_PLATFORM is set; only variables
    // ending in SAN_OPTIONS are copied over.
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &name : system.keys()) {
        if (name.endsWith(QLatin1String("SAN_OPTIONS")))
            environment.insert(name, system.value(name));
    }
    QProcess start;
    start.setProcessEnvironment(environment);
    start.start(program(), {QStringLiteral("--home"), home});
    QVERIFY(start.waitForFinished(60000));
    const QString said = QString::fromUtf8(start.readAllStandardError());
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    // On failure, the captured standard error is printed with the message.
    QVERIFY2(start.exitCode() == status, qPrintable(said));
    QVERIFY2(said.contains(named), qPrintable(said));
    // The start neither creates a missing folder nor removes an existing one.
    QCOMPARE(QFileInfo::exists(home), folderExists);
}

// QTEST_GUILESS_MAIN builds a core application without widgets, because these tests start the
// program as a separate process.
QTEST_GUILESS_MAIN(tst_ProgramStart)
#include "tst_programstart.moc"
