// The login window "Вход" and its logic: controls, the distribution-list guard, the
// number and password checks, the remembered login, the login server and the slot.
#include "connection/loginform.h"
#include "connection/sessionfiles.h"
#include "connectionwindows/login_window.h"
#include "core/programfolder.h"
#include "files/distributionlist.h"
#include "files/storedlogin.h"
#include "platform/recordingdialogs.h"
#include "session/icqsession.h"
#include "session/socketcontrol.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"
#include "support/controls.h"
#include "support/mustwrite.h"
#include "support/ownnumberbook.h"
#include "support/programhome.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

// Upper bound in milliseconds for every QTRY wait below. These waits cover the event-loop delivery
// of a connection or an activation, so a slow machine only lengthens the run.
constexpr int Timeout = 20000;
// Path of the distribution list. init() writes it with two secondary numbers so the login guard
// passes, and emptyDistributionList() removes it to trip that guard.
const QString Distribution = QStringLiteral("\\Настройки\\Распределение.txt");

} // namespace

class tst_LoginWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each case starts from the same files,
    // dialogs and listening server.
    void init();
    void cleanup();

    void controls();
    void emptyDistributionList();
    void badNumber_data();
    void badNumber();
    void passwordLength_data();
    void passwordLength();
    void remembersLogin();
    void loginServer_data();
    void loginServer();
    void fixedSlots();
    void rememberedLogin_data();
    void rememberedLogin();
    void showLogin();
    void storedLoginDecoding();
    void activationFillsBoxes();
    void activationInsideMdiArea();

private:
    // Types into the named boxes and clicks the named button, as the operator would.
    void typeAndClick(LoginWindow &window, const QString &number, const QString &password,
                      bool remember = false);

    // Shared by every IcqSession the tests build; unlike the other members it is not recreated per
    // test.
    SessionFiles m_sessionFiles;
    std::unique_ptr<ProgramHome> m_dir;
    std::unique_ptr<RecordingDialogs> m_dialogs;
    std::unique_ptr<QTcpServer> m_loginServer; // accepts and says nothing
};

// The order matters: the program folder must exist before any TextFile write, and the dialog
// recorder must be installed before a window can show a message.
void tst_LoginWindow::init()
{
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
    m_dialogs = std::make_unique<RecordingDialogs>();
    // Routes every message box into the recorder, so tests read m_dialogs->shown instead of
    // blocking on a modal dialog.
    Dialogs::setInstance(m_dialogs.get());
    m_loginServer = std::make_unique<QTcpServer>();
    // Port 0 lets the system pick a free port; the chosen one is written into the general settings
    // on the next step.
    QVERIFY(m_loginServer->listen(QHostAddress::LocalHost, 0));
    // Points the login at the local server, so a started login connects to m_loginServer and
    // passwordLength() can wait for hasPendingConnections().
    mustWrite(TextFile::writeLines(
        GeneralSettings::FilePath,
        {"Server=127.0.0.1", QStringLiteral("Port=%1").arg(m_loginServer->serverPort())}));
    // Slot 2 is paired with 222222 and slot 3 with 333333; fixedSlots() reads these pairs back.
    mustWrite(TextFile::writeLines(Distribution, {"2 222222 pw2 0", "3 333333 pw3 0"}));
}

// Tears down in reverse: the global dialog pointer is cleared before the recorder it points to is
// destroyed, and the program folder goes last, after everything that used it.
void tst_LoginWindow::cleanup()
{
    m_loginServer.reset();
    Dialogs::setInstance(nullptr);
    m_dialogs.reset();
    m_dir.reset();
}

// A failing QVERIFY here returns only from this helper, so the calling test goes on and fails on
// its own checks.
void tst_LoginWindow::typeAndClick(LoginWindow &window, const QString &number, const QString &password,
                                   bool remember)
{
    auto *text1 = control<QLineEdit>(window, LoginWindow::Controls::NumberEdit);
    auto *text2 = control<QLineEdit>(window, LoginWindow::Controls::PasswordEdit);
    auto *check1 = control<QCheckBox>(window, LoginWindow::Controls::RememberBox);
    auto *command1 = control<QPushButton>(window, LoginWindow::Controls::LoginButton);
    QVERIFY(text1 && text2 && check1 && command1);
    // Clearing first keeps text from an earlier call, or a remembered login filled in on
    // construction, from mixing with the new input.
    text1->clear();
    text2->clear();
    // Key clicks know only ASCII; other letters go in as the input method would put them.
    auto type = [](QLineEdit *box, const QString &text) {
        // The text counts as ASCII only if every character is below 0x80; a single Cyrillic letter
        // sends the whole string through insert().
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(box, text);
        else
            box->insert(text);
    };
    type(text1, number);
    type(text2, password);
    // Set before the click because the window reads the box when the login starts;
    // remembersLogin() depends on this.
    check1->setChecked(remember);
    QTest::mouseClick(command1, Qt::LeftButton);
}

// Uses the session and MessageIntake setup that every window test below repeats, before any window
// exists.
void tst_LoginWindow::controls()
{
    IcqSession session(m_sessionFiles);
    const MessageIntake intake(session, programOwnNumbers());
    LoginWindow window(session);
    QCOMPARE(window.windowTitle(), QStringLiteral("Вход"));
    QCOMPARE(window.objectName(), QLatin1String(LoginWindow::RosterKey));
    QCOMPARE(control<QLabel>(window, LoginWindow::Controls::NumberLabel)->text(), QStringLiteral("Номер  :"));
    QCOMPARE(control<QLabel>(window, LoginWindow::Controls::PasswordLabel)->text(),
             QStringLiteral("Пароль :"));
    QCOMPARE(control<QCheckBox>(window, LoginWindow::Controls::RememberBox)->text(),
             QStringLiteral("Запомнить пароль"));
    QCOMPARE(control<QPushButton>(window, LoginWindow::Controls::LoginButton)->text(),
             QStringLiteral("Войти"));
    auto *password = control<QLineEdit>(window, LoginWindow::Controls::PasswordEdit);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // Polishing applies the style before typing, so the masked display checked next reflects the
    // styled box.
    password->ensurePolished();
    QTest::keyClicks(password, QStringLiteral("secret"));
    // Six typed characters give six mask characters; the real text stays in text(), which the next
    // line clears.
    QCOMPARE(password->displayText(), QStringLiteral("******"));
    password->clear();
    // Shows that the Controls constants are the widgets' object names, since the lookup helper and
    // findChild by that name find the same box.
    QCOMPARE(control<QLineEdit>(window, LoginWindow::Controls::NumberEdit),
             window.findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::NumberEdit)));
    // A fresh window starts with the button usable; the tests below check when it turns off.
    QVERIFY(control<QPushButton>(window, LoginWindow::Controls::LoginButton)->isEnabled());
}

void tst_LoginWindow::emptyDistributionList()
{
    // With the list gone, a login that is otherwise valid must stop at the guard.
    TextFile::remove(Distribution);
    IcqSession session(m_sessionFiles);
    const MessageIntake intake(session, programOwnNumbers());
    LoginWindow window(session);
    QSignalSpy settings(&window, &LoginWindow::distributionPageRequested);
    typeAndClick(window, QStringLiteral("111111"), QStringLiteral("pw"));

    // Exactly one message: the guard fires once and no number or password dialog follows it.
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown[0].kind, RecordingDialogs::Kind::Message);
    QCOMPARE(m_dialogs->shown[0].title, QStringLiteral("Ощибка"));
    QCOMPARE(m_dialogs->shown[0].text,
             QStringLiteral(
                 "Бот с версии 1.9 является многономерным. Теперь для входа нужно не только ввести номер "
                 "главно бота, но и как минимум 1 второстепенный."));
    QCOMPARE(m_dialogs->shown[0].icon, Dialogs::Icon::Information);
    // The guard also asks once for the distribution settings page.
    QCOMPARE(settings.size(), 1);
    // One attempt per load: the button stays off; nothing was taken or opened.
    QVERIFY(!control<QPushButton>(window, LoginWindow::Controls::LoginButton)->isEnabled());
    QCOMPARE(session.slot(1).login.socket, nullptr);
    QCOMPARE(session.mainUin(), 0);
}

// Each row must be refused: empty text, a letter, a leading blank, a sign, 2147483648 (one past
// the largest 32-bit signed value) and eleven digits.
void tst_LoginWindow::badNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "12a4";
    QTest::newRow("blank") << " 1234";
    QTest::newRow("sign") << "-1234";
    QTest::newRow("beyond 32 bits") << "2147483648";
    QTest::newRow("eleven digits") << "12345678901";
}

void tst_LoginWindow::badNumber()
{
    QFETCH(QString, number);
    IcqSession session(m_sessionFiles);
    const MessageIntake intake(session, programOwnNumbers());
    LoginWindow window(session);
    typeAndClick(window, number, QStringLiteral("pw"));
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown[0].title, QStringLiteral("Ошибка"));
    QCOMPARE(m_dialogs->shown[0].text, QStringLiteral("Введён не правильный формат ICQ номера"));
    // Unlike the distribution guard, a bad number leaves the button usable so the operator can
    // retry, and no slot gets a socket or a number.
    QVERIFY(control<QPushButton>(window, LoginWindow::Controls::LoginButton)->isEnabled());
    QCOMPARE(session.slot(1).login.socket, nullptr);
    QCOMPARE(session.slot(1).loginUin, QString());
}

void tst_LoginWindow::passwordLength_data()
{
    QTest::addColumn<QString>("password");
    // Lengths on both sides of 16 characters, in Latin and Cyrillic, and an empty one, are all
    // accepted without a dialog.
    QTest::newRow("16 characters") << "abcdefghijklmnop";
    QTest::newRow("16 cyrillic characters") << "абвгдежзийклмноп";
    // Longer ones are roasted cyclically, as every automatic log-in roasts them.
    QTest::newRow("17 characters") << "abcdefghijklmnopq";
    QTest::newRow("40 cyrillic characters") << QString(40, QChar(0x0436));
    QTest::newRow("empty") << "";
}

void tst_LoginWindow::passwordLength()
{
    QFETCH(QString, password);
    IcqSession session(m_sessionFiles);
    const MessageIntake intake(session, programOwnNumbers());
    LoginWindow window(session);
    QSignalSpy started(&window, &LoginWindow::loginStarted);
    // 2147483647 is the largest 32-bit signed value, the edge that badNumber() rejects one above.
    typeAndClick(window, QStringLiteral("2147483647"), password);
    QCOMPARE(started.size(), 1);
    QVERIFY(!control<QPushButton>(window, LoginWindow::Controls::LoginButton)->isEnabled());
    QVERIFY(m_dialogs->shown.isEmpty());
    QCOMPARE(session.mainUin(), 2147483647);
    // The session keeps the password exactly as typed, whatever its length.
    QCOMPARE(session.mainPassword(), password);
    // The login really connects: the local server from init() sees a pending connection.
    QTRY_VERIFY_WITH_TIMEOUT(m_loginServer->hasPendingConnections(), Timeout);
}

void tst_LoginWindow::remembersLogin()
{
    // File where a checked "remember" box stores the number and password.
    const QString file = QStringLiteral("\\Настройки\\Автоввод.txt");
    IcqSession session(m_sessionFiles);
    const MessageIntake intake(session, programOwnNumbers());
    {
        LoginWindow window(session);
        typeAndClick(window, QStringLiteral("111111"), QStringLiteral("пароль"), true);
    }
    // Two CRLF-ended lines; the test fixes the exact bytes, so the encoding and line endings are
    // part of the format.
    QCOMPARE(TextFile::readBytes(file), QByteArray("111111\r\n\xEF\xE0\xF0\xEE\xEB\xFC\r\n"));
    // Masks the group and other permission bits (0x0070 and 0x0007); none may be set, so only the
    // owner can read the stored password.
    QCOMPARE(QFile::permissions(TextFile::filePath(file)) & 0x0077, QFileDevice::Permissions());

    // Not checked: the file stays as it was.
    LoginWindow window(session);
    typeAndClick(window, QStringLiteral("222222"), QStringLiteral("other"), false);
    // An unchecked box writes nothing, so the first login stays remembered.
    QCOMPARE(TextFile::readBytes(file), QByteArray("111111\r\n\xEF\xE0\xF0\xEE\xEB\xFC\r\n"));
}

void tst_LoginWindow::loginServer_data()
{
    QTest::addColumn<QStringList>("settings"); // the general settings file's lines, none = no file
    QTest::addColumn<QString>("addressFile");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // Rows show that a later Server line overrides an earlier one and that a value keeps
    // everything after the first "=". Without a settings file the host is login.icq.com and the
    // port 5190, or the address file's LoginServer line replaces that default host.
    QTest::newRow("later line wins") << QStringList{"Server=a", "Port=5190", "Server=b"} << ""
                                     << "b" << 5190;
    QTest::newRow("own port") << QStringList{"Server=h", "Port=40000"} << ""
                              << "h" << 40000;
    QTest::newRow("value holds =") << QStringList{"Server=a=b", "Port=1"} << ""
                                   << "a=b" << 1;
    QTest::newRow("no file") << QStringList() << ""
                             << "login.icq.com" << 5190;
    QTest::newRow("no file, own standard server") << QStringList() << "LoginServer=login.example"
                                                  << "login.example" << 5190;
    // With only a port, or an empty server, the host falls back while the given port is kept. A
    // port that is not a number, or above 65535 (70000 here), falls back to 5190. "Server =h" has
    // a blank in its key, so it is not read as the server.
    QTest::newRow("only a port") << QStringList{"Port=6000"} << ""
                                 << "login.icq.com" << 6000;
    QTest::newRow("empty server") << QStringList{"Server=", "Port=6000"} << "LoginServer=x.example"
                                  << "x.example" << 6000;
    QTest::newRow("port not a number") << QStringList{"Server=h", "Port=abc"} << ""
                                       << "h" << 5190;
    QTest::newRow("port beyond 16 bits") << QStringList{"Server=h", "Port=70000"} << ""
                                         << "h" << 5190;
    QTest::newRow("key with blank") << QStringList{"Server =h", "Port=7"} << ""
                                    << "login.icq.com" << 7;
}

void tst_LoginWindow::loginServer()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, addressFile);
    // Drops the settings file written by init(), so the "no file" rows really have none.
    TextFile::remove(GeneralSettings::FilePath);
    if (!settings.isEmpty())
        mustWrite(TextFile::writeLines(GeneralSettings::FilePath, settings));
    if (!addressFile.isEmpty())
        mustWrite(TextFile::writeLines(Addresses::FilePath, {addressFile}));
    const LoginForm::Server server = LoginForm::loginServer();
    QTEST(server.host, "host");
    // Converted to int to match the int column that QTEST compares against.
    QTEST(int(server.port), "port");
}

void tst_LoginWindow::fixedSlots()
{
    IcqSession session(m_sessionFiles);
    const MessageIntake intake(session, programOwnNumbers());
    // Numbers found in the list map to their listed slots. Unlisted ones go to slot 1: 111111,
    // which init() never lists, and 22222, which differs from 222222 by one digit.
    QCOMPARE(DistributionList::load().slotForNumber(QStringLiteral("111111")), 1);
    QCOMPARE(DistributionList::load().slotForNumber(QStringLiteral("222222")), 2);
    QCOMPARE(DistributionList::load().slotForNumber(QStringLiteral("333333")), 3);
    QCOMPARE(DistributionList::load().slotForNumber(QStringLiteral("22222")), 1);

    // A secondary number typed into the box logs in on its own slot.
    LoginWindow window(session);
    typeAndClick(window, QStringLiteral("333333"), QStringLiteral("pw3"));
    // The typed secondary number lands on slot 3 and becomes the current login slot, while slot 1
    // stays empty.
    QCOMPARE(session.slot(3).loginUin, QStringLiteral("333333"));
    QCOMPARE(session.currentLoginSlot(), 3);
    QCOMPARE(session.slot(1).loginUin, QString());
}

void tst_LoginWindow::rememberedLogin_data()
{
    QTest::addColumn<QStringList>("remembered"); // \Настройки\Автоввод.txt
    QTest::addColumn<QStringList>("stored");     // \Настройки\Автовход.txt
    QTest::addColumn<QString>("number");         // empty: the boxes are left alone
    QTest::addColumn<QString>("password");

    // A remembered login wins over the stored one. If the remembered password line is empty, the
    // stored login is used instead. The stored switch counts as on even with blanks around the
    // "1". A "0", or no files at all, leaves both boxes alone.
    QTest::newRow("remembered") << QStringList{"111111", "пароль"} << QStringList() << "111111"
                                << "пароль";
    QTest::newRow("remembered over stored")
        << QStringList{"111111", "pw"} << QStringList{"1", "18930041.18", "009801000100"} << "111111"
        << "pw";
    QTest::newRow("second line empty, stored used")
        << QStringList{"111111", ""} << QStringList{"1", "18930041.18", "009801000100"} << "123456789"
        << "abc";
    QTest::newRow("stored switch printed")
        << QStringList() << QStringList{" 1 ", "18930041.18", "009801000100"} << "123456789"
        << "abc";
    QTest::newRow("stored switched off")
        << QStringList() << QStringList{"0", "18930041.18", "009801000100"} << ""
        << "";
    QTest::newRow("nothing") << QStringList() << QStringList() << ""
                             << "";
}

void tst_LoginWindow::rememberedLogin()
{
    QFETCH(QStringList, remembered);
    QFETCH(QStringList, stored);
    QFETCH(QString, number);
    QFETCH(QString, password);
    if (!remembered.isEmpty())
        mustWrite(TextFile::writeLines(RememberedLogin::FilePath, remembered));
    if (!stored.isEmpty())
        mustWrite(TextFile::writeLines(StoredLogin::FilePath, stored));

    IcqSession session(m_sessionFiles);
    const MessageIntake intake(session, programOwnNumbers());
    LoginWindow window(session);
    auto *numberBox = control<QLineEdit>(window, LoginWindow::Controls::NumberEdit);
    auto *passwordBox = control<QLineEdit>(window, LoginWindow::Controls::PasswordEdit);
    // Pre-filled so the checks can tell whether offerRememberedLogin() overwrote a box; an empty
    // expected value means "typed" must survive.
    numberBox->setText(QStringLiteral("typed"));
    passwordBox->setText(QStringLiteral("typed"));
    window.offerRememberedLogin();
    QCOMPARE(numberBox->text(), number.isEmpty() ? QStringLiteral("typed") : number);
    QCOMPARE(passwordBox->text(), password.isEmpty() ? QStringLiteral("typed") : password);
    // Showing a login is not logging in: the session's login state stays as it was.
    QCOMPARE(session.mainUin(), 0);
    QCOMPARE(session.mainPassword(), QString());
}

void tst_LoginWindow::showLogin()
{
    // Written first so the second half can show the remembered login being offered once the window
    // is unlocked.
    mustWrite(RememberedLogin::write(QStringLiteral("111111"), QStringLiteral("pw")));
    IcqSession session(m_sessionFiles);
    const MessageIntake intake(session, programOwnNumbers());
    LoginWindow window(session);
    auto *number = control<QLineEdit>(window, LoginWindow::Controls::NumberEdit);
    auto *password = control<QLineEdit>(window, LoginWindow::Controls::PasswordEdit);
    auto *button = control<QPushButton>(window, LoginWindow::Controls::LoginButton);

    // A log-in the program started: shown, nothing usable, and activation leaves it shown.
    window.showLogin({QStringLiteral("222222"), QStringLiteral("второй")}, true);
    QCOMPARE(number->text(), QStringLiteral("222222"));
    QCOMPARE(password->text(), QStringLiteral("второй"));
    QVERIFY(!number->isEnabled() && !password->isEnabled() && !button->isEnabled());
    QVERIFY(window.isLocked());
    // A locked window ignores the activation offer, so the program's own login stays in the boxes.
    window.offerRememberedLogin();
    QCOMPARE(number->text(), QStringLiteral("222222"));
    QCOMPARE(session.mainUin(), 0);
    QCOMPARE(session.mainPassword(), QString());
    // Showing a login started by the program opens no socket on that number's slot.
    QCOMPARE(session.slot(2).login.socket, nullptr);

    // The operator's turn: empty boxes, all usable; activation offers the remembered login.
    window.showLogin({}, false);
    QCOMPARE(number->text(), QString());
    QCOMPARE(password->text(), QString());
    QVERIFY(number->isEnabled() && password->isEnabled() && button->isEnabled());
    window.offerRememberedLogin();
    QCOMPARE(number->text(), QStringLiteral("111111"));
    QCOMPARE(session.mainUin(), 0);
}

void tst_LoginWindow::storedLoginDecoding()
{
    const auto number = [](const QString &text) {
        // Decodes with an empty password text and keeps only the number, so these checks cover the
        // number part alone.
        const std::optional<StoredLogin::Credentials> login = StoredLogin::decode(text, QString());
        return login ? std::optional<qint32>(login->uin) : std::nullopt;
    };
    QCOMPARE(number(QStringLiteral("18930041.18")), 123456789);
    // Text that is not a number, and 1E+20, which is beyond 32 bits, give no credentials at all.
    QVERIFY(!number(QStringLiteral("x")).has_value());
    QVERIFY(!number(QStringLiteral("1E+20")).has_value());
    // Code + 1 at odd places, + 2 at even ones; a short last group is not used.
    QCOMPARE(StoredLogin::unscramblePassword(QStringLiteral("009801000100")), QStringLiteral("abc"));
    // Eleven characters make two full groups of four and a short group of three, so only two
    // letters come out.
    QCOMPARE(StoredLogin::unscramblePassword(QStringLiteral("00980100010")), QStringLiteral("ab"));
    QCOMPARE(StoredLogin::unscramblePassword(QStringLiteral("0240")), QStringLiteral("п"));
    // An empty scrambled text gives an empty password rather than failing.
    QCOMPARE(StoredLogin::unscramblePassword(QString()), QString());
}

void tst_LoginWindow::activationFillsBoxes()
{
    mustWrite(TextFile::writeLines(RememberedLogin::FilePath, {"111111", "pw"}));
    IcqSession session(m_sessionFiles);
    const MessageIntake intake(session, programOwnNumbers());
    LoginWindow window(session);
    // The window must be shown and made active; construction alone does not fill the boxes here.
    window.show();
    QApplication::setActiveWindow(&window);
    // The activation arrives through the event loop, so the check retries until the boxes are
    // filled or the timeout runs out.
    QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>(window, LoginWindow::Controls::NumberEdit)->text(),
                              QStringLiteral("111111"), Timeout);
    QCOMPARE(control<QLineEdit>(window, LoginWindow::Controls::PasswordEdit)->text(), QStringLiteral("pw"));
}

void tst_LoginWindow::activationInsideMdiArea()
{
    mustWrite(TextFile::writeLines(RememberedLogin::FilePath, {"111111", "pw"}));
    IcqSession session(m_sessionFiles);
    const MessageIntake intake(session, programOwnNumbers());
    // Checks that activation also works when the window is an MDI subwindow, not only a top-level
    // window.
    QMdiArea area;
    auto *other = area.addSubWindow(new QLabel(QStringLiteral("other")));
    // Owned by its subwindow once added, so deleting the frame below also deletes this window.
    auto *window = new LoginWindow(session);
    QMdiSubWindow *frame = area.addSubWindow(window);
    area.show();
    QApplication::setActiveWindow(&area);
    other->show();
    frame->show();
    // Activating the other subwindow first and clearing the box means the refill checked next can
    // only come from switching back to the frame.
    area.setActiveSubWindow(other);
    control<QLineEdit>(window, LoginWindow::Controls::NumberEdit)->clear();
    area.setActiveSubWindow(frame);
    QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>(window, LoginWindow::Controls::NumberEdit)->text(),
                              QStringLiteral("111111"), Timeout);

    // Closing the window leaves the session as it was.
    session.setMainUin(42);
    frame->close();
    delete frame;
    QCOMPARE(session.mainUin(), 42);
}

// Creates the QApplication that the widgets, activation and event loop above need, then runs every
// private slot.
QTEST_MAIN(tst_LoginWindow)
#include "tst_loginwindow.moc"
