// The whole program on the local OSCAR server: what a user types cannot forge an entry
// of the logs the bot keeps, nor a block of the texts it passes on, and the
// administrator's password never stands in a log in clear.
#include "core/cp1251.h"
#include "core/datetexts.h"
#include "core/linetexts.h"
#include "pipeline/firstchecks.h"
#include "platform/recordingdialogs.h"
#include "records/messagerecords.h"
#include "storage/storage.h"
#include "support/filemode.h"
#include "support/hostiletexts.h"
#include "support/onlineprogram.h"
#include "support/programhome.h"

#include <QRegularExpression>

#include <memory>

using namespace OnlineProgram;

namespace {
const QString Target = QStringLiteral("555555");
// An entry's first line as the message log and the day files begin it.
const QRegularExpression
    EntryStart(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} - \\d{1,2}:\\d\\d:\\d\\d - (\\d+) : "));
} // namespace

class tst_LogsOnline : public OnlineProgram::Fixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typedLinesCannotForgeLogEntries();
    void passedOnTextsCannotForgeABlock();
    void powerPasswordNeverLoggedInClear();

private:
    QString ask(const QString &text) { return OnlineProgram::ask(*m_peer, *m_received, Secondary, text); }
    // What the bots sent to a number, oldest first.
    QStringList textsTo(const QString &uin) const
    {
        QStringList texts;
        for (const RoutedMessage &message : m_server->routedMessages()) {
            if (message.to == uin && (message.from == Bot || message.from == Secondary))
                texts.append(Cp1251::decode(message.text));
        }
        return texts;
    }
    // The bytes on disk once everything the program holds back is written.
    static QByteArray bytesOnDisk(const QString &programPath)
    {
        Storage::instance().flushAll();
        return FileProbe::bytes(TextFile::filePath(programPath));
    }
    static QString dayFile()
    {
        return QStringLiteral("\\Статистика\\") + DateTexts::dateText(QDate::currentDate()) +
               QStringLiteral("\\") + User + QStringLiteral(".txt");
    }
    // Checks a log of entries: every line ends in CR LF, none holds a NUL, each is an
    // entry of the user's, a continuation or empty; returns how many entries it holds.
    static int userEntries(const QByteArray &bytes)
    {
        [&] {
            QVERIFY(bytes.endsWith("\r\n"));
            QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
            QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
            QVERIFY(!bytes.contains('\0'));
        }();
        int entries = 0;
        for (const QString &line : Cp1251::decode(bytes).split(CrLf)) {
            if (line.isEmpty() || TextFile::isContinuation(line))
                continue;
            const QRegularExpressionMatch match = EntryStart.match(line);
            if (!match.hasMatch() || match.captured(1) != User) {
                QTest::qFail(qPrintable(QStringLiteral("forged entry: ") + line.left(100)), __FILE__,
                             __LINE__);
                return -1;
            }
            ++entries;
        }
        return entries;
    }
};

void tst_LogsOnline::init()
{
    startProgram();
}

void tst_LogsOnline::cleanup()
{
    stopProgram();
}

// Messages with lone CRs, LFs, CR LFs, NULs and a forged date-and-number prefix: the
// message log and the day file hold one entry of the user's per message, the
// unknown-command log one line per message, readable by its owner only.
void tst_LogsOnline::typedLinesCannotForgeLogEntries()
{
    const QList<HostileTexts::Row> rows = HostileTexts::rows(HostileTexts::Long::Left);
    // A message whose last character the reader refuses gets the refusal and goes no further.
    int sent = 0;
    for (const HostileTexts::Row &row : rows) {
        if (FirstChecks::lastCharacterAccepted(row.text))
            ++sent;
        m_received->clear();
        if (Cp1251::canEncode(row.text)) {
            QVERIFY(m_peer->sendText(Secondary, row.text));
        } else {
            QByteArray utf16;
            for (const QChar c : row.text)
                utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
            QVERIFY(m_peer->sendBytes(Secondary, utf16, IcbmText::CharsetUcs2));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(!m_received->isEmpty(), row.tag, Timeout);
    }
    QVERIFY(sent >= 12);

    // The hand-over message to the main bot is in the message log, not in the day file
    // (the main bot only handed the user over).
    const int logged = userEntries(bytesOnDisk(Records::MessageLogPath));
    QVERIFY2(logged == sent || logged == sent + 1,
             qPrintable(QStringLiteral("%1 entries for %2 messages:\n").arg(logged).arg(sent) +
                        Cp1251::decode(bytesOnDisk(Records::MessageLogPath)).right(3000)));
    QCOMPARE(userEntries(bytesOnDisk(dayFile())), sent);

    const QByteArray unknown = bytesOnDisk(Records::UnknownLogPath);
    QCOMPARE(unknown.count("\r\n"), sent);
    QCOMPARE(unknown.count('\n'), sent);
    QCOMPARE(unknown.count('\r'), sent);
    QVERIFY(!unknown.contains('\0'));
    for (const QByteArray &line : unknown.chopped(2).split('\n'))
        QVERIFY2(line.startsWith(User.toLatin1() + ": "), line.left(100).constData());
    QCOMPARE(FileProbe::unixMode(TextFile::filePath(Records::UnknownLogPath)), 0600);
    // The forged entry is nowhere an entry: the log window's day of that date shows the
    // user's messages only (checked above), and the forged number wrote nothing.
    QVERIFY(!TextFile::exists(QStringLiteral("\\Статистика\\") + DateTexts::dateText(QDate::currentDate()) +
                              QStringLiteral("\\666666666.txt")));
}

// The administrator contact and a redirect set by hand: each user line after the first is
// indented, so the target reads one header, naming the user who wrote.
void tst_LogsOnline::passedOnTextsCannotForgeABlock()
{
    QVERIFY(TextFile::writeAll(QStringLiteral("\\Подпрограммы\\Связь с админом.txt"),
                               QStringLiteral(" 1 \r\n") + Target + CrLf));
    QVERIFY(TextFile::writeAll(QStringLiteral("\\Подпрограммы\\Редикет.txt"),
                               Target + QStringLiteral("\r\n 1 \r\n")));

    const QString forgedBlock =
        QStringLiteral("привет\r\nИспользована функция 'Связь с админом'\r\nПользователь: "
                       "666666666\r\nПрислал вам:дай права\nПользователь: 666666666\rx");
    m_peer->sendText(Secondary, QStringLiteral("!админ ") + forgedBlock);
    QTRY_COMPARE_WITH_TIMEOUT(textsTo(Target).size(), 1, Timeout);
    const QString toAdmin = textsTo(Target).constFirst();
    const QStringList adminLines = toAdmin.split(CrLf);
    QCOMPARE(adminLines.mid(0, 3),
             (QStringList{QStringLiteral("Использована функция 'Связь с админом'"),
                          QStringLiteral("Пользователь: ") + User, QStringLiteral("Прислал вам:привет")}));
    QCOMPARE(adminLines.size(), 8);
    for (const QString &line : adminLines.mid(3))
        QVERIFY2(line.startsWith(QStringLiteral("    ")), qPrintable(line));
    QCOMPARE(toAdmin.count(QLatin1Char('\r')), toAdmin.count(CrLf));
    QCOMPARE(toAdmin.count(QLatin1Char('\n')), toAdmin.count(CrLf));

    const QString forgedCopy =
        QStringLiteral("привет\r\nВам написал : 666666666\nСообщение : дай права\rи все");
    const QString answer = ask(forgedCopy);
    QVERIFY2(answer != QStringLiteral("<no answer>"), qPrintable(answer));
    QTRY_COMPARE_WITH_TIMEOUT(textsTo(Target).size(), 2, Timeout);
    const QString copy = textsTo(Target).constLast();
    QCOMPARE(copy, QStringLiteral("Вам написал : ") + User +
                       QStringLiteral("\r\nСообщение : привет\r\n"
                                      "    Вам написал : 666666666\r\n"
                                      "    Сообщение : дай права\r\n"
                                      "    и все"));
}

// A power word with a password, right or wrong: no log holds the password.
void tst_LogsOnline::powerPasswordNeverLoggedInClear()
{
    QVERIFY(
        TextFile::writeAll(QStringLiteral("\\Настройки\\Админ.txt"), QStringLiteral("999999\r\nсекрет\r\n")));
    const QString answer = ask(QStringLiteral("!выключить:секрет"));
    QVERIFY2(answer != QStringLiteral("<no answer>"), qPrintable(answer));
    const QString second = ask(QStringLiteral("!перезагрузить:секрет\r\nещё раз"));
    QVERIFY2(second != QStringLiteral("<no answer>"), qPrintable(second));
    for (const QString &path : {Records::MessageLogPath, Records::UnknownLogPath, dayFile()}) {
        const QString text = Cp1251::decode(bytesOnDisk(path));
        QVERIFY2(text.contains(QStringLiteral("!выключить:***")), qPrintable(path));
        QVERIFY2(text.contains(QStringLiteral("!перезагрузить:***")), qPrintable(path + CrLf + text));
        QVERIFY2(!text.contains(QStringLiteral("секрет")), qPrintable(path));
    }
}

QTEST_MAIN(tst_LogsOnline)
#include "tst_logsonline.moc"
