// An 8 MB auto-message in a busy chat, under the rate class real ICQ servers hold ordinary
// messages to (a burst of about 85, then about one message every 2 s per number): it goes
// to each member part by part beside his delivery of the rooms' lines, and every member's
// lines still arrive once and in order. The program runs whole over the local OSCAR server.
#include "chat/chattexts.h"
#include "files/automessages.h"
#include "storage/textfile.h"
#include "support/chatprogram.h"
#include "support/mustwrite.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {

constexpr int Timeout = ChatProgram::Timeout;
// Long enough for a backlog to drain at one message every 2 s.
constexpr int DrainMs = 300000;

QString user(int n)
{
    return QString::number(730000 + n);
}

} // namespace

class tst_AutoMessagesOnline : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_program.setUp(); }
    void cleanup() { m_program.tearDown(); }

    void hugeAutoMessageLeavesEveryLine();

private:
    ChatProgram m_program;
};

void tst_AutoMessagesOnline::hugeAutoMessageLeavesEveryLine()
{
    constexpr int Members = 6;
    constexpr int Lines = 18;
    // One auto-message of 8 MB in one line, due every second.
    QVERIFY(writeHugeAutoMessage(QStringLiteral("1")));
    // Every member on the main bot: one number's pace for them all.
    QStringList members;
    for (int n = 0; n < Members; ++n)
        members.append(user(n));
    m_program.startRated(members, false);
    m_program.registerMembers(members);
    if (QTest::currentTestFailed())
        return;

    // Armed as the start-up arms it when the file holds auto-messages.
    NamedTimer *autoSoob = m_program.timer("auto_soob");
    autoSoob->setInterval(1000);
    autoSoob->setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_program.got(members.first(), QStringLiteral("огромная строка")), Timeout);

    // Three members write a line in turn every 1.5 s.
    ChatProgram::LineWriter writer;
    m_program.startLines(writer, Lines, [&](int line) { return members.at(line % 3); });
    QTRY_COMPARE_WITH_TIMEOUT(writer.written, Lines, Timeout * 3);

    // Every member hears every line once, in order, while the auto-message goes on.
    m_program.everyMemberHears(members, Lines, DrainMs);
    if (QTest::currentTestFailed())
        return;
    // Its parts go to every member beside the lines, each its own message: in a busy
    // chat a part at least every half minute.
    const auto partsOf = [&](const QString &member) {
        int parts = 0;
        for (const QString &message : m_program.received(member)) {
            if (message.contains(QStringLiteral("огромная строка")) &&
                numbered({message}, QStringLiteral("строка")).isEmpty())
                ++parts;
        }
        return parts;
    };
    for (const QString &member : std::as_const(members)) {
        QTRY_VERIFY_WITH_TIMEOUT(partsOf(member) >= 2, Timeout * 3);
        for (const QString &message : m_program.received(member)) {
            if (message.contains(QStringLiteral("огромная строка")))
                QVERIFY2(numbered({message}, QStringLiteral("строка")).isEmpty(),
                         qPrintable(message.left(200)));
        }
    }
    autoSoob->setEnabled(false);
    QCOMPARE(m_program.server().rateRefusals(), 0);
    QCOMPARE(m_program.server().rateDisconnects(), 0);
    QVERIFY(m_program.server().isOnline(ChatProgram::Bot));
}

QTEST_MAIN(tst_AutoMessagesOnline)
#include "tst_automessagesonline.moc"
