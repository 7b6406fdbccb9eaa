// The nick rules: what a nick may hold, how the files store it, and whose it is.
#include "chat/chatmembersfile.h"
#include "chat/chatnicks.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chattexts.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include <QTest>

class tst_ChatNicks : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around every data row, so each row gets a new ProgramHome, and
    // the test fails at once if it is not valid.
    void init();
    void cleanup();

    void refusal_data();
    void refusal();
    void storedForm_data();
    void storedForm();
    void heldByAnother_data();
    void heldByAnother();

private:
    // Held through a unique_ptr so that cleanup can destroy the folder before the next row's init
    // makes another.
    std::unique_ptr<ProgramHome> m_dir;
};

void tst_ChatNicks::init()
{
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
}

void tst_ChatNicks::cleanup()
{
    m_dir.reset();
}

void tst_ChatNicks::refusal_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("plain") << "Вася" << QString();
    QTest::newRow("yo and digits") << "Ёжик_1985" << QString();
    // The boundary rows: MaxLength characters pass, and one more gives NickTooLongText.
    QTest::newRow("fifteen letters") << QString(ChatNicks::MaxLength, QLatin1Char('x')) << QString();
    QTest::newRow("sixteen letters") << QString(ChatNicks::MaxLength + 1, QLatin1Char('x'))
                                     << ChatTexts::NickTooLongText;
    QTest::newRow("blank") << "Вася Пупкин" << ChatTexts::NickBlankText;
    QTest::newRow("tab") << "a\tb" << ChatTexts::NickBlankText;
    QTest::newRow("CR LF") << "a\r\nb" << ChatTexts::NickBlankText;
    QTest::newRow("lone LF") << "a\nb" << ChatTexts::NickBlankText;
    // The NUL is appended as a QChar, because a plain char literal turned into a QString would end
    // at the zero.
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << ChatTexts::NickBlankText;
    QTest::newRow("format character") << QStringLiteral("a\u200eb") << ChatTexts::NickBlankText;
    QTest::newRow("queue separator") << "a:^:b" << ChatTexts::NickForbiddenText;
    QTest::newRow("line-break code") << "a^&^&b" << ChatTexts::NickForbiddenText;
    // The nick breaks two rules but only the blank is reported, so the blank check must come
    // before the separator check.
    QTest::newRow("a blank goes before the separator") << "a :^:" << ChatTexts::NickBlankText;
    QTest::newRow("outside Windows-1251") << QStringLiteral("a\u4e2d") << ChatTexts::NickUnstorableText;
}

void tst_ChatNicks::refusal()
{
    QFETCH(QString, nick);
    // An empty QString in the refusal column means the nick is accepted.
    QTEST(ChatNicks::refusal(nick), "refusal");
}

void tst_ChatNicks::storedForm_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("stored");
    QTest::newRow("as it is") << "Вася"
                              << "Вася";
    QTest::newRow("blanks at the end dropped") << "Вася  "
                                               << "Вася";
    QTest::newRow("blanks in front kept") << " Вася"
                                          << " Вася";
    QTest::newRow("letters the file cannot hold") << QStringLiteral("\u4e2da") << "?a";
}

void tst_ChatNicks::storedForm()
{
    QFETCH(QString, nick);
    QTEST(ChatNicks::storedForm(nick), "stored");
}

void tst_ChatNicks::heldByAnother_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("uin");
    QTest::addColumn<bool>("held");
    QTest::newRow("a member's") << "Вася"
                                << "333" << true;
    QTest::newRow("his own in the chat") << "Вася"
                                         << "111" << false;
    QTest::newRow("a registration's") << "Петя"
                                      << "333" << true;
    QTest::newRow("his own registration") << "Петя"
                                          << "222" << false;
    // The match is case-sensitive: "вася" is free although "Вася" is held.
    QTest::newRow("another letter case") << "вася"
                                         << "333" << false;
    // The trailing blank is dropped before comparing, so "Вася " meets the member "Вася".
    QTest::newRow("blank at the end") << "Вася "
                                      << "333" << true;
    QTest::newRow("stored alike") << QStringLiteral("\u4e2d") << "333" << true;
    QTest::newRow("free") << "Коля"
                          << "333" << false;
    // Only whole nicks match: "Вас" is a prefix of "Вася" and is free.
    QTest::newRow("a whole nick only") << "Вас"
                                       << "333" << false;
}

void tst_ChatNicks::heldByAnother()
{
    QFETCH(QString, nick);
    QFETCH(QString, uin);
    // Both files are rewritten for every row. The member 111 holds "Вася", and the registrations
    // are 111 "Вася", 222 "Петя" and 444 "?". Asking with uin 111 or 222 for that uin's own nick
    // gives false.
    QVERIFY(TextFile::writeLines(ChatMemberList::FilePath, {QStringLiteral("111 - Вася - 0")}));
    QVERIFY(TextFile::writeLines(
        RegistrationList::FilePath,
        {QStringLiteral("111 - Вася"), QStringLiteral("222 - Петя"), QStringLiteral("444 - ?")}));
    // A nick is held if either file has it under a uin other than the one given.
    QTEST(ChatNicks::heldByAnother(nick, uin), "held");
}

QTEST_GUILESS_MAIN(tst_ChatNicks)
#include "tst_chatnicks.moc"
