// The settings pages driven through their controls inside the settings window; each
// Apply is checked on the bytes of the file it writes.
#include "connectionwindows/login_window.h"
#include "settingspagesfixture.h"

#include "files/adminfile.h"
#include "files/storedlogin.h"
#include "settingswindows/admin_page.h"
#include "settingswindows/autologin_page.h"
#include "settingswindows/autoopen_page.h"
#include "settingswindows/connection_page.h"
#include "settingswindows/imitation_page.h"
#include "settingswindows/pagemessages.h"
#include "settingswindows/popup_page.h"
#include "settingswindows/sounds_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using Icon = Dialogs::Icon;

namespace {

// What the connection page writes on a fresh folder: the first listed server, port 5190, every box
// off and an interval of 5, keys in this order.
const QByteArray FreshConnection =
    "Server=login.icq.com\r\nPort=5190\r\nAutoRun=0\r\nAutoUpdate=0\r\nHideTray=0\r\n"
    "ReConnect=0\r\nIntervalConnect=5\r\n";
// What the auto-login page writes for number 123456789 and password pass1 with its box on; the
// tests compare these bytes as they stand.
const QByteArray StoredLogin123 =
    "AutoEnter=1\r\nAutoICQNumber=18930041.18\r\nAutoPassword=01130099011601170050\r\n";

} // namespace

// Every test starts from a fresh setUp; the names given to openPage are the tab names, the same
// ones runningProgramFollowsTheSettingsWindow clicks in the real window.
class TestSettingsPages : public SettingsPagesFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void captions_data();
    void captions();

    void connectionOnFreshFolder();
    void connectionThroughControls();
    void connectionAutostartRefused();

    void autoLoginStoresScrambled();
    void autoLoginRefusesBadNumber_data();
    void autoLoginRefusesBadNumber();
    void autoLoginReadsEitherSeparator();

    void soundsDefaultsAndBrowse();

    void popupFilled_data();
    void popupFilled();
    void popupAndImitationApply();

    void adminApply_data();
    void adminApply();
    void adminFilledFromShortFile();

    void autoOpenApply();
    void autoOpenFilledFromShortFile();

    void writeFailureReported_data();
    void writeFailureReported();

    void pastedValueRefused_data();
    void pastedValueRefused();

    void pagesShareTheGeneralFile();
};

void TestSettingsPages::captions_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    // Rows are keyed by the names SettingsWindow::page takes, which differ from the tab names
    // openPage is given elsewhere.
    const struct
    {
        const char *page;
        const char *control;
        const char *text;
    } rows[] = {
        {"nast_v1", ConnectionPage::Controls::Title, "Основные настройки"},
        {"nast_v1", ConnectionPage::Controls::ServerIntro, "Выберите основной сервер и порт подключения"},
        {"nast_v1", ConnectionPage::Controls::ServerLabel, "Сервер :"},
        {"nast_v1", ConnectionPage::Controls::PortLabel, "Порт    :"},
        {"nast_v1", ConnectionPage::Controls::ReconnectBox, "Переподключаться при потере связи"},
        {"nast_v1", ConnectionPage::Controls::IntervalLabel, "Интервал между подключениями"},
        {"nast_v1", ConnectionPage::Controls::MinutesLabel, "мин"},
        {"nast_v1", ConnectionPage::Controls::AutoStartBox, "Включать вместе с Windows"},
        {"nast_v1", ConnectionPage::Controls::UpdateCheckBox, "Проверять обновления при запуске программы"},
        {"nast_v1", ConnectionPage::Controls::TrayBox, "Прятать программу в трей, при загрузке."},
        {"nast_v1", ConnectionPage::Controls::ApplyButton, "Применить"},
        {"nast_a_v1", AutoLoginPage::Controls::Title, "Автовход"},
        {"nast_a_v1", AutoLoginPage::Controls::Intro,
         "Эта функция автоматически подключит вас к серверу (который вы выбрали в качестве основоного) при "
         "запуске программы."},
        {"nast_a_v1", AutoLoginPage::Controls::AutoLoginBox, "Включить функцию \"Автовход\""},
        {"nast_a_v1", AutoLoginPage::Controls::NumberLabel, "Номер   :"},
        {"nast_a_v1", AutoLoginPage::Controls::PasswordLabel, "Пароль  :"},
        {"nast_a_v1", AutoLoginPage::Controls::ApplyButton, "Применить"},
        {"nast_b_v1", SoundsPage::Controls::Title, "Звуки"},
        {"nast_b_v1", SoundsPage::Controls::Intro,
         "Здесь вы можете включить или выключить звуки в программе"},
        {"nast_b_v1", SoundsPage::Controls::SoundsOffBox, "Выключать звуки"},
        {"nast_b_v1", SoundsPage::Controls::MessageSoundLabel, "Звук об оповещении принятого сообщения"},
        {"nast_b_v1", SoundsPage::Controls::BrowseMessageSoundButton, "..."},
        {"nast_b_v1", SoundsPage::Controls::StartupSoundLabel, "Звук загрузки программы"},
        {"nast_b_v1", SoundsPage::Controls::BrowseStartupSoundButton, "..."},
        {"nast_b_v1", SoundsPage::Controls::ApplyButton, "Применить"},
        {"nast_c_v1", PopupPage::Controls::Title, "Всплывающее окно"},
        {"nast_c_v1", PopupPage::Controls::Intro,
         "Показывает пришедшие сообщения в нижнем правом углу экрана."},
        {"nast_c_v1", PopupPage::Controls::PopupBox, "Включить всплывающее окно"},
        {"nast_c_v1", PopupPage::Controls::TopmostBox, "Поверх всех окон"},
        {"nast_c_v1", PopupPage::Controls::TimeLabel, "Введите задержку на экране:"},
        {"nast_c_v1", PopupPage::Controls::UnitLabel, "мс."},
        {"nast_c_v1", PopupPage::Controls::ApplyButton, "Применить"},
        {"nast_d_v1", ImitationPage::Controls::Title, "Имитация человека"},
        {"nast_d_v1", ImitationPage::Controls::Intro, "Старается имитировать человека."},
        {"nast_d_v1", ImitationPage::Controls::DelayBox, "Включить задержку"},
        {"nast_d_v1", ImitationPage::Controls::TimeLabel, "Введите задержку в микросекундах."},
        {"nast_d_v1", ImitationPage::Controls::UnitLabel, "мс."},
        {"nast_d_v1", ImitationPage::Controls::ApplyButton, "Применить"},
        {"UserControl21", AutoOpenPage::Controls::Title, "Автооткрытие окон"},
        {"UserControl21", AutoOpenPage::Controls::Intro,
         "Выберите список окон, которые будут открываться при запуске программы"},
        {"UserControl21", AutoOpenPage::Controls::SettingsBox, "Настройка"},
        {"UserControl21", AutoOpenPage::Controls::SendMessageBox, "Послать сообщение"},
        {"UserControl21", AutoOpenPage::Controls::BlacklistBox, "Чёрный список"},
        {"UserControl21", AutoOpenPage::Controls::StatisticsBox, "Статистика"},
        {"UserControl21", AutoOpenPage::Controls::CommandManagerBox, "Управление командами"},
        {"UserControl21", AutoOpenPage::Controls::GroupManagerBox, "Управление группами"},
        {"UserControl21", AutoOpenPage::Controls::AutoMailingBox, "Авторасылка"},
        {"UserControl21", AutoOpenPage::Controls::RedirectBox, "Редикет"},
        {"UserControl21", AutoOpenPage::Controls::UserListBox, "Окно пользователей"},
        {"UserControl21", AutoOpenPage::Controls::ApplyButton, "Применить"},
        {"UserControl41", AdminPage::Controls::Title, "Администраторский раздел"},
        {"UserControl41", AdminPage::Controls::NumberLabel, "Введите номер администратора:"},
        {"UserControl41", AdminPage::Controls::PasswordLabel, "Пароль:"},
        {"UserControl41", AdminPage::Controls::NoPasswordHint,
         "Если Вы не хотите чтобы программа запрашивала  пароль оставьте поле \"Пароль\" пустым."},
        {"UserControl41", AdminPage::Controls::PasswordHint,
         "Если Вы поставили пароль, то в сообщении помимо самой команды должен быть пароль. Указывается "
         "после "
         "команды и двоеточия."},
        {"UserControl41", AdminPage::Controls::ExamplesLabel, "Примеры запросов:"},
        {"UserControl41", AdminPage::Controls::PowerOffExample, "!выключить"},
        {"UserControl41", AdminPage::Controls::RebootExample, "!перезагрузить"},
        {"UserControl41", AdminPage::Controls::PowerOffPasswordExample, "!выключить: пароль"},
        {"UserControl41", AdminPage::Controls::RebootPasswordExample, "!перезагрузить: пароль"},
        {"UserControl41", AdminPage::Controls::NoBlankHint, "Пробел после двоеточия указывать не нужно!!!"},
        {"UserControl41", AdminPage::Controls::ApplyButton, "Применить"},
    };
    // Names are ASCII and go through fromLatin1; captions are UTF-8 literals and need fromUtf8, or
    // the Cyrillic would come out garbled.
    for (const auto &row : rows)
        QTest::addRow("%s %s", row.page, row.control)
            << QString::fromLatin1(row.page) << QString::fromLatin1(row.control)
            << QString::fromUtf8(row.text);
}

void TestSettingsPages::captions()
{
    QFETCH(QString, page);
    QFETCH(QString, control);
    QFETCH(QString, text);
    // A window of its own, outside the fixture's, so each row only looks up its page and its
    // control.
    SettingsWindow window;
    SettingsPage *shown = window.page(page);
    QVERIFY(shown);
    QWidget *found = shown->findChild<QWidget *>(control);
    QVERIFY(found);
    // Labels and any abstract button, check boxes included, have their text compared; any other
    // widget type fails the row.
    if (auto *label = qobject_cast<QLabel *>(found))
        QCOMPARE(label->text(), text);
    else if (auto *button = qobject_cast<QAbstractButton *>(found))
        QCOMPARE(button->text(), text);
    else
        QFAIL("neither a label nor a button");
}

void TestSettingsPages::connectionOnFreshFolder()
{
    auto *page = openPage<ConnectionPage>("nast1");
    QVERIFY(page);
    // A fresh folder leaves the server box empty with only its placeholder, while the list holds
    // every known server.
    QCOMPARE(control<QComboBox>(page, ConnectionPage::Controls::ServerBox)->currentText(), QString());
    QCOMPARE(control<QComboBox>(page, ConnectionPage::Controls::ServerBox)->lineEdit()->placeholderText(),
             "Выберите или введите сервер");
    QCOMPARE(control<QComboBox>(page, ConnectionPage::Controls::ServerBox)->count(),
             ConnectionSettings::Servers.size());
    QCOMPARE(control<QLineEdit>(page, ConnectionPage::Controls::PortBox)->text(), "5190");
    QCOMPARE(control<QLineEdit>(page, ConnectionPage::Controls::IntervalBox)->text(), "5");
    for (QCheckBox *box : {control<QCheckBox>(page, ConnectionPage::Controls::AutoStartBox),
                           control<QCheckBox>(page, ConnectionPage::Controls::UpdateCheckBox),
                           control<QCheckBox>(page, ConnectionPage::Controls::TrayBox),
                           control<QCheckBox>(page, ConnectionPage::Controls::ReconnectBox)})
        QVERIFY(!box->isChecked());

    // Apply on the untouched page.
    click(control<QPushButton>(page, ConnectionPage::Controls::ApplyButton));
    // The prompt is no value: the first server of the list stands in for it.
    QCOMPARE(general(), FreshConnection);
    QCOMPARE(control<QComboBox>(page, ConnectionPage::Controls::ServerBox)->currentText(), "login.icq.com");
    // Apply passes the autostart box to the autostart call even when it is unchanged: here one
    // call with false.
    QCOMPARE(m_autostart.calls, QList<bool>{false});
    QVERIFY(m_dialogs.shown.isEmpty());
    // After Apply the page counts as unchanged.
    QVERIFY(!page->hasChanged());
}

void TestSettingsPages::connectionThroughControls()
{
    // A file another page wrote first.
    QVERIFY(write(GeneralFile, StoredLogin123));
    auto *page = openPage<ConnectionPage>("nast1");
    QVERIFY(page);
    // Picking index 1 and then typing shows the typed server wins over the list choice.
    control<QComboBox>(page, ConnectionPage::Controls::ServerBox)->setCurrentIndex(1);
    QCOMPARE(control<QComboBox>(page, ConnectionPage::Controls::ServerBox)->currentText(),
             "login.oscar.aol.com");
    retype(control<QComboBox>(page, ConnectionPage::Controls::ServerBox)->lineEdit(), "127.0.0.1");
    // The login window's control names reach widgets on this page: the expected file shows
    // PasswordEdit is the port box, NumberEdit the interval box, RememberBox the autostart box and
    // LoginButton Apply; the port is not checked, so "6000x" is stored as typed.
    retype(control<QLineEdit>(page, LoginWindow::Controls::PasswordEdit), "6000x");
    click(control<QCheckBox>(page, ConnectionPage::Controls::ReconnectBox));
    retype(control<QLineEdit>(page, LoginWindow::Controls::NumberEdit), "10");
    click(control<QCheckBox>(page, LoginWindow::Controls::RememberBox));
    click(control<QCheckBox>(page, ConnectionPage::Controls::TrayBox));
    // Both the page and the window report unsaved changes.
    QVERIFY(page->hasChanged());
    QVERIFY(m_window->hasChanged());

    click(control<QPushButton>(page, LoginWindow::Controls::LoginButton));
    // The connection keys go after the auto-login lines already in the file, which stay untouched.
    const QByteArray expected = StoredLogin123 +
                                "Server=127.0.0.1\r\nPort=6000x\r\nAutoRun=1\r\nAutoUpdate=0\r\n"
                                "HideTray=1\r\nReConnect=1\r\nIntervalConnect=10\r\n";
    QCOMPARE(general(), expected);
    // One autostart call with true, and the recorder now holds it enabled.
    QCOMPARE(m_autostart.calls, QList<bool>{true});
    QVERIFY(m_autostart.enabled);
    QVERIFY(!page->hasChanged());

    // Opened again, the page shows what it stored; the same Apply leaves the same file.
    page = nullptr;
    QVERIFY(openWindow());
    page = openPage<ConnectionPage>("nast1");
    QVERIFY(page);
    QCOMPARE(control<QComboBox>(page, ConnectionPage::Controls::ServerBox)->currentText(), "127.0.0.1");
    QCOMPARE(control<QLineEdit>(page, ConnectionPage::Controls::PortBox)->text(), "6000x");
    QCOMPARE(control<QLineEdit>(page, ConnectionPage::Controls::IntervalBox)->text(), "10");
    QVERIFY(control<QCheckBox>(page, ConnectionPage::Controls::AutoStartBox)->isChecked());
    QVERIFY(!control<QCheckBox>(page, ConnectionPage::Controls::UpdateCheckBox)->isChecked());
    QVERIFY(control<QCheckBox>(page, ConnectionPage::Controls::TrayBox)->isChecked());
    QVERIFY(control<QCheckBox>(page, ConnectionPage::Controls::ReconnectBox)->isChecked());
    QVERIFY(!page->hasChanged());
    // Two clicks leave the box as stored; Apply still calls autostart with true and writes the
    // same bytes.
    click(control<QCheckBox>(page, ConnectionPage::Controls::AutoStartBox));
    click(control<QCheckBox>(page, ConnectionPage::Controls::AutoStartBox));
    click(control<QPushButton>(page, ConnectionPage::Controls::ApplyButton));
    QCOMPARE(general(), expected);

    // Cleared, the autostart entry goes.
    click(control<QCheckBox>(page, ConnectionPage::Controls::AutoStartBox));
    click(control<QPushButton>(page, ConnectionPage::Controls::ApplyButton));
    // Three calls in all: true twice, then false.
    QCOMPARE(m_autostart.calls, (QList<bool>{true, true, false}));
    QVERIFY(!m_autostart.enabled);
    // CRLF on both sides, so the match is the whole AutoRun line.
    QVERIFY(general().contains("\r\nAutoRun=0\r\n"));
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestSettingsPages::connectionAutostartRefused()
{
    // The autostart recorder is set to fail.
    m_autostart.result = false;
    auto *page = openPage<ConnectionPage>("nast1");
    QVERIFY(page);
    click(control<QCheckBox>(page, ConnectionPage::Controls::AutoStartBox));
    click(control<QPushButton>(page, ConnectionPage::Controls::ApplyButton));
    // A failed autostart gives a warning box, not an information box.
    expectBox(PageMessages::ErrorTitle, PageMessages::AutostartRefusedText, Icon::Warning);
    // The settings themselves are stored.
    QCOMPARE(general(), QByteArray(FreshConnection).replace("AutoRun=0", "AutoRun=1"));
}

void TestSettingsPages::autoLoginStoresScrambled()
{
    // Fresh folder: the box is off, both lines are empty and the password is hidden.
    auto *page = openPage<AutoLoginPage>("nast_a1");
    QVERIFY(page);
    QVERIFY(!control<QCheckBox>(page, AutoLoginPage::Controls::AutoLoginBox)->isChecked());
    QCOMPARE(control<QLineEdit>(page, AutoLoginPage::Controls::NumberBox)->text(), QString());
    QCOMPARE(control<QLineEdit>(page, AutoLoginPage::Controls::PasswordBox)->text(), QString());
    QCOMPARE(control<QLineEdit>(page, AutoLoginPage::Controls::PasswordBox)->echoMode(), QLineEdit::Password);

    click(control<QCheckBox>(page, AutoLoginPage::Controls::AutoLoginBox));
    typeInto(control<QLineEdit>(page, AutoLoginPage::Controls::NumberBox), "123456789");
    typeInto(control<QLineEdit>(page, AutoLoginPage::Controls::PasswordBox), "pass1");
    click(control<QPushButton>(page, AutoLoginPage::Controls::ApplyButton));
    // On a fresh folder the file holds exactly the three auto-login lines.
    QCOMPARE(general(), StoredLogin123);
    QVERIFY(m_dialogs.shown.isEmpty());

    QVERIFY(openWindow());
    page = openPage<AutoLoginPage>("nast_a1");
    QVERIFY(page);
    // Reopened, the page shows the number and password read back from their stored form.
    QVERIFY(control<QCheckBox>(page, AutoLoginPage::Controls::AutoLoginBox)->isChecked());
    QCOMPARE(control<QLineEdit>(page, AutoLoginPage::Controls::NumberBox)->text(), "123456789");
    QCOMPARE(control<QLineEdit>(page, AutoLoginPage::Controls::PasswordBox)->text(), "pass1");

    // A Cyrillic password goes by its Windows-1251 codes and comes back whole.
    retype(control<QLineEdit>(page, AutoLoginPage::Controls::PasswordBox), "пароль");
    // Unticking the box still stores number and password; only AutoEnter turns to 0.
    click(control<QCheckBox>(page, AutoLoginPage::Controls::AutoLoginBox));
    click(control<QPushButton>(page, AutoLoginPage::Controls::ApplyButton));
    QCOMPARE(general(), QByteArray("AutoEnter=0\r\nAutoICQNumber=18930041.18\r\n"
                                   "AutoPassword=024002260241024002360254\r\n"));
    QVERIFY(openWindow());
    page = openPage<AutoLoginPage>("nast_a1");
    QCOMPARE(control<QLineEdit>(page, AutoLoginPage::Controls::PasswordBox)->text(), "пароль");
}

void TestSettingsPages::autoLoginRefusesBadNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");
    // The number must be a whole number from 1 up: empty, letters, zero, negatives, fractions and
    // 2147483648 are all refused with the same text.
    const QString bad = PageMessages::BadNumberText;
    QTest::newRow("empty") << ""
                           << "pass" << bad;
    QTest::newRow("letter") << "12a"
                            << "pass" << bad;
    QTest::newRow("zero") << "0"
                          << "pass" << bad;
    QTest::newRow("negative") << "-5"
                              << "pass" << bad;
    QTest::newRow("fraction") << "1.5"
                              << "pass" << bad;
    QTest::newRow("beyond 32 bits") << "2147483648"
                                    << "pass" << bad;
    // A valid number with a password the code page cannot hold is refused with its own text.
    QTest::newRow("password outside the code page") << "123456"
                                                    << "日本" << PageMessages::NotStorableText;
}

void TestSettingsPages::autoLoginRefusesBadNumber()
{
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(QString, text);
    // A server line stands before the login lines, so the check below covers the other keys too.
    QVERIFY(write(GeneralFile, "Server=x\r\n" + StoredLogin123));
    auto *page = openPage<AutoLoginPage>("nast_a1");
    QVERIFY(page);
    retype(control<QLineEdit>(page, AutoLoginPage::Controls::NumberBox), number);
    retype(control<QLineEdit>(page, AutoLoginPage::Controls::PasswordBox), password);
    click(control<QPushButton>(page, AutoLoginPage::Controls::ApplyButton));
    expectBox(PageMessages::ErrorTitle, text, Icon::Information);
    // The stored login is never wiped.
    QCOMPARE(general(), "Server=x\r\n" + StoredLogin123);
    // The refused values stay in the boxes, so the page still counts as changed.
    QVERIFY(page->hasChanged());

    // The largest number the log-in takes goes through.
    retype(control<QLineEdit>(page, LoginWindow::Controls::NumberEdit), "2147483647");
    retype(control<QLineEdit>(page, LoginWindow::Controls::PasswordEdit), "pass1");
    click(control<QPushButton>(page, LoginWindow::Controls::LoginButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    // The expected line comes from scrambleNumber of the same value as a double, so the test need
    // not spell out the stored form.
    QVERIFY(
        general().contains("AutoICQNumber=" + StoredLogin::scrambleNumber(2147483647.0).toLatin1() + "\r\n"));
}

void TestSettingsPages::autoLoginReadsEitherSeparator()
{
    // The same stored login as StoredLogin123, but with a comma instead of a point in the number.
    QVERIFY(write(GeneralFile,
                  "AutoEnter=1\r\nAutoICQNumber=18930041,18\r\nAutoPassword=01130099011601170050\r\n"));
    auto *page = openPage<AutoLoginPage>("nast_a1");
    QVERIFY(page);
    QCOMPARE(control<QLineEdit>(page, AutoLoginPage::Controls::NumberBox)->text(), "123456789");
    // Stored again, the number is written with a point.
    click(control<QPushButton>(page, AutoLoginPage::Controls::ApplyButton));
    QCOMPARE(general(), StoredLogin123);
}

void TestSettingsPages::soundsDefaultsAndBrowse()
{
    // The page's defaults when the file has no sound lines: two files under the home's Sounds
    // folder.
    const QString message = m_home->path() + "/Sounds/sndMsg.wav";
    const QString startup = m_home->path() + "/Sounds/sndStartup.wav";
    auto *page = openPage<SoundsPage>("nast_b1");
    QVERIFY(page);
    QVERIFY(!control<QCheckBox>(page, SoundsPage::Controls::SoundsOffBox)->isChecked());
    QCOMPARE(control<QLineEdit>(page, SoundsPage::Controls::MessageSoundBox)->text(), message);
    QCOMPARE(control<QLineEdit>(page, SoundsPage::Controls::StartupSoundBox)->text(), startup);

    // The second "..." fills only its own row; a cancelled dialog changes nothing.
    m_dialogs.queueText("/media/sounds/alarm.wav");
    click(control<QPushButton>(page, SoundsPage::Controls::BrowseStartupSoundButton));
    QCOMPARE(control<QLineEdit>(page, SoundsPage::Controls::StartupSoundBox)->text(),
             "/media/sounds/alarm.wav");
    QCOMPARE(control<QLineEdit>(page, SoundsPage::Controls::MessageSoundBox)->text(), message);
    click(control<QPushButton>(page, SoundsPage::Controls::BrowseMessageSoundButton));
    QCOMPARE(control<QLineEdit>(page, SoundsPage::Controls::MessageSoundBox)->text(), message);
    // Both dialogs were shown and recorded, the first as an open-file dialog.
    QCOMPARE(m_dialogs.shown.size(), 2);
    QCOMPARE(m_dialogs.shown.at(0).kind, RecordingDialogs::Kind::OpenFile);
    m_dialogs.shown.clear();

    // Ticking the box stores PlaySounds=1; the three sound keys follow in this order.
    click(control<QCheckBox>(page, SoundsPage::Controls::SoundsOffBox));
    click(control<QPushButton>(page, SoundsPage::Controls::ApplyButton));
    QCOMPARE(general(),
             ("PlaySounds=1\r\nPlaySoundsOpov=" + message + "\r\nPlaySoundsHello=/media/sounds/alarm.wav\r\n")
                 .toUtf8());

    // An emptied box stores an empty value; the page shows the default again.
    control<QLineEdit>(page, SoundsPage::Controls::MessageSoundBox)->clear();
    click(control<QCheckBox>(page, SoundsPage::Controls::SoundsOffBox));
    click(control<QPushButton>(page, SoundsPage::Controls::ApplyButton));
    QCOMPARE(general(),
             QByteArray("PlaySounds=0\r\nPlaySoundsOpov=\r\nPlaySoundsHello=/media/sounds/alarm.wav\r\n"));
    QVERIFY(openWindow());
    page = openPage<SoundsPage>("nast_b1");
    // On reopen the empty stored value shows as the default path again.
    QCOMPARE(control<QLineEdit>(page, SoundsPage::Controls::MessageSoundBox)->text(), message);
    QCOMPARE(control<QLineEdit>(page, SoundsPage::Controls::StartupSoundBox)->text(),
             "/media/sounds/alarm.wav");
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestSettingsPages::popupFilled_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("topmost");
    QTest::addColumn<QString>("time");
    // With no file the popup is off and not topmost, with 3000 ms.
    QTest::newRow("no file") << QByteArray() << false << false << "3000";
    QTest::newRow("stored") << QByteArray("Message=1\r\nMessageUP=1\r\nMessageTime=2500\r\n") << true << true
                            << "2500";
    // A stored time of 0 falls back to 3000 while the two boxes are read as stored.
    QTest::newRow("zero") << QByteArray("Message=0\r\nMessageUP=1\r\nMessageTime=0\r\n") << false << true
                          << "3000";
    // A non-number, an empty value and a fraction also give 3000.
    QTest::newRow("not a number") << QByteArray("MessageTime=abc\r\n") << false << false << "3000";
    QTest::newRow("empty") << QByteArray("MessageTime=\r\n") << false << false << "3000";
    QTest::newRow("a fraction") << QByteArray("MessageTime=2.5\r\n") << false << false << "3000";
}

void TestSettingsPages::popupFilled()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, on);
    QFETCH(bool, topmost);
    QFETCH(QString, time);
    // The no-file row holds a null, hence empty, array, so nothing is written.
    if (!file.isEmpty())
        QVERIFY(write(GeneralFile, file));
    auto *page = openPage<PopupPage>("nast_c1");
    QVERIFY(page);
    QCOMPARE(control<QCheckBox>(page, PopupPage::Controls::PopupBox)->isChecked(), on);
    QCOMPARE(control<QCheckBox>(page, PopupPage::Controls::TopmostBox)->isChecked(), topmost);
    QCOMPARE(control<QLineEdit>(page, PopupPage::Controls::TimeBox)->text(), time);
}

void TestSettingsPages::popupAndImitationApply()
{
    // Seeded with two connection lines; the popup and imitation keys are added after them.
    QVERIFY(write(GeneralFile, "Server=a\r\nPort=5190\r\n"));
    auto *popup = openPage<PopupPage>("nast_c1");
    QVERIFY(popup);
    click(control<QCheckBox>(popup, PopupPage::Controls::PopupBox));
    retype(control<QLineEdit>(popup, PopupPage::Controls::TimeBox), "2500");
    click(control<QPushButton>(popup, PopupPage::Controls::ApplyButton));
    // MessageUP=0 because the topmost box was left as loaded.
    const QByteArray afterPopup = "Server=a\r\nPort=5190\r\nMessage=1\r\nMessageUP=0\r\nMessageTime=2500\r\n";
    QCOMPARE(general(), afterPopup);

    auto *imitation = openPage<ImitationPage>("nast_d1");
    QVERIFY(imitation);
    QVERIFY(!control<QCheckBox>(imitation, ImitationPage::Controls::DelayBox)->isChecked());
    // Default delay 400 with the box off.
    QCOMPARE(control<QLineEdit>(imitation, ImitationPage::Controls::TimeBox)->text(), "400");
    click(control<QCheckBox>(imitation, ImitationPage::Controls::DelayBox));
    click(control<QPushButton>(imitation, ImitationPage::Controls::ApplyButton));
    QCOMPARE(general(), afterPopup + "AI=1\r\nAITime=400\r\n");
    // Imitation also writes a copy file: the on-off flag as " 1 " or " 0 ", then the time on the
    // next line.
    QCOMPARE(bytes(ImitationSettings::CopyPath), QByteArray(" 1 \r\n400\r\n"));

    // No check of the time: it is stored as typed (the engine falls back to 500 ms).
    click(control<QCheckBox>(imitation, ImitationPage::Controls::DelayBox));
    // "1.5" goes into both files as typed, and no box is shown.
    retype(control<QLineEdit>(imitation, ImitationPage::Controls::TimeBox), "1.5");
    click(control<QPushButton>(imitation, ImitationPage::Controls::ApplyButton));
    QCOMPARE(general(), afterPopup + "AI=0\r\nAITime=1.5\r\n");
    QCOMPARE(bytes(ImitationSettings::CopyPath), QByteArray(" 0 \r\n1.5\r\n"));
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestSettingsPages::adminApply_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("file");
    // Number line then password line, both written even when empty.
    QTest::newRow("both empty") << ""
                                << "" << QByteArray("\r\n\r\n");
    QTest::newRow("no password") << "424242"
                                 << "" << QByteArray("424242\r\n\r\n");
    // The password is stored in a single-byte code page: six Cyrillic letters, six bytes.
    QTest::newRow("with password") << "424242"
                                   << "секрет" << QByteArray("424242\r\n\xf1\xe5\xea\xf0\xe5\xf2\r\n");
}

void TestSettingsPages::adminApply()
{
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(QByteArray, file);
    // A fresh folder: not even "\Настройки" exists.
    auto *page = openPage<AdminPage>("UserControl31");
    QVERIFY(page);
    QCOMPARE(control<QLineEdit>(page, AdminPage::Controls::NumberBox)->text(), QString());
    QCOMPARE(control<QLineEdit>(page, AdminPage::Controls::PasswordBox)->echoMode(), QLineEdit::Password);
    typeInto(control<QLineEdit>(page, AdminPage::Controls::NumberBox), number);
    typeInto(control<QLineEdit>(page, AdminPage::Controls::PasswordBox), password);
    // Apply creates the missing folders and the file.
    click(control<QPushButton>(page, AdminPage::Controls::ApplyButton));
    QCOMPARE(bytes(AdminFile::FilePath), file);
    // The file gets mode 0600, readable and writable by its owner only.
    QCOMPARE(FileProbe::unixMode(path(AdminFile::FilePath)), 0600);
    QVERIFY(m_dialogs.shown.isEmpty());

    QVERIFY(openWindow());
    page = openPage<AdminPage>("UserControl31");
    QCOMPARE(control<QLineEdit>(page, AdminPage::Controls::NumberBox)->text(), number);
    QCOMPARE(control<QLineEdit>(page, AdminPage::Controls::PasswordBox)->text(), password);
}

void TestSettingsPages::adminFilledFromShortFile()
{
    // Only a number line: the password box stays empty.
    QVERIFY(write(AdminFile::FilePath, "555\r\n"));
    auto *page = openPage<AdminPage>("UserControl31");
    QVERIFY(page);
    QCOMPARE(control<QLineEdit>(page, AdminPage::Controls::NumberBox)->text(), "555");
    QCOMPARE(control<QLineEdit>(page, AdminPage::Controls::PasswordBox)->text(), QString());
}

void TestSettingsPages::autoOpenApply()
{
    // The auto-open tab; its boxes are named Check1 onwards, one per line of the file, and all are
    // off on a fresh folder.
    auto *page = openPage<AutoOpenPage>("UserControl11");
    QVERIFY(page);
    for (int i = 0; i < AutoOpenSettings::BoxCount; ++i)
        QVERIFY(!control<QCheckBox>(page, QStringLiteral("Check%1").arg(i + 1))->isChecked());
    click(control<QCheckBox>(page, AutoOpenPage::Controls::StatisticsBox));
    click(control<QCheckBox>(page, AutoOpenPage::Controls::RedirectBox));
    click(control<QPushButton>(page, AutoOpenPage::Controls::ApplyButton));
    // Nine lines, one per box in order: Statistics is the fourth and Redirect the eighth, each " 1
    // ", the rest " 0 ".
    QCOMPARE(bytes(AutoOpenSettings::FilePath),
             QByteArray(" 0 \r\n 0 \r\n 0 \r\n 1 \r\n 0 \r\n 0 \r\n 0 \r\n 1 \r\n 0 \r\n"));
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestSettingsPages::autoOpenFilledFromShortFile()
{
    // Five lines for nine boxes: padded " 1 " and bare "1" tick, "0" and "x" do not, and boxes
    // with no line stay off.
    QVERIFY(write(AutoOpenSettings::FilePath, " 1 \r\n0\r\n1\r\nx\r\n 1 \r\n"));
    auto *page = openPage<AutoOpenPage>("UserControl11");
    QVERIFY(page);
    const bool expected[AutoOpenSettings::BoxCount] = {true,  false, true,  false, true,
                                                       false, false, false, false};
    for (int i = 0; i < AutoOpenSettings::BoxCount; ++i)
        QCOMPARE(control<QCheckBox>(page, QStringLiteral("Check%1").arg(i + 1))->isChecked(), expected[i]);
}

void TestSettingsPages::writeFailureReported_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");
    // Five pages share the general file; auto-open and administrator each have their own.
    QTest::newRow("connection") << "nast1" << ConnectionPage::Controls::ApplyButton << GeneralFile;
    QTest::newRow("auto-login") << "nast_a1" << AutoLoginPage::Controls::ApplyButton << GeneralFile;
    QTest::newRow("sounds") << "nast_b1" << SoundsPage::Controls::ApplyButton << GeneralFile;
    QTest::newRow("popup") << "nast_c1" << PopupPage::Controls::ApplyButton << GeneralFile;
    QTest::newRow("human imitation") << "nast_d1" << ImitationPage::Controls::ApplyButton << GeneralFile;
    QTest::newRow("auto-open") << "UserControl11" << AutoOpenPage::Controls::ApplyButton
                               << AutoOpenSettings::FilePath;
    QTest::newRow("administrator") << "UserControl31" << AdminPage::Controls::ApplyButton
                                   << AdminFile::FilePath;
}

void TestSettingsPages::writeFailureReported()
{
    QFETCH(QString, tab);
    QFETCH(QString, button);
    QFETCH(QString, file);
    // Each row starts with "old" in its file, which must survive the failed Apply.
    QVERIFY(write(file, "old\r\n"));
    auto *page = openPage<SettingsPage>(tab.toLatin1().constData());
    QVERIFY(page);
    // The auto-login page needs a number it would store.
    if (auto *autoLogin = qobject_cast<AutoLoginPage *>(page))
        typeInto(control<QLineEdit>(autoLogin, AutoLoginPage::Controls::NumberBox), "123456");
    auto *apply = page->findChild<QPushButton *>(button);
    QVERIFY(apply);
    {
        // NoNewFiles lowers the file limit for its scope, so Apply cannot open a new file; the
        // scope ends with the block, before the checks.
        FileProbe::NoNewFiles noFiles;
        // Where the limit cannot be lowered the row is skipped rather than failed.
        if (!noFiles.active())
            QSKIP("the file limit cannot be lowered here");
        click(apply);
    }
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.constFirst().title, PageMessages::ErrorTitle);
    // These pages start the text with an opening bracket, where the redirect window uses a colon.
    QVERIFY(m_dialogs.shown.constFirst().text.startsWith("Не удалось сохранить настройки ("));
    QCOMPARE(m_dialogs.shown.constFirst().icon, Icon::Warning);
    // The old file is intact, so no part of the new content was written.
    QCOMPARE(bytes(file), QByteArray("old\r\n"));
}

void TestSettingsPages::pastedValueRefused_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("why");
    const struct
    {
        const char *page;
        const char *tab;
        const char *box; // "Combo1" is the server box's line
        const char *button;
        QString file;
    } boxes[] = {
        {"connection", "nast1", ConnectionPage::Controls::ServerBox, ConnectionPage::Controls::ApplyButton,
         GeneralFile},
        {"connection", "nast1", ConnectionPage::Controls::PortBox, ConnectionPage::Controls::ApplyButton,
         GeneralFile},
        {"connection", "nast1", ConnectionPage::Controls::IntervalBox, ConnectionPage::Controls::ApplyButton,
         GeneralFile},
        {"auto-login", "nast_a1", AutoLoginPage::Controls::NumberBox, AutoLoginPage::Controls::ApplyButton,
         GeneralFile},
        {"auto-login", "nast_a1", AutoLoginPage::Controls::PasswordBox, AutoLoginPage::Controls::ApplyButton,
         GeneralFile},
        {"sounds", "nast_b1", SoundsPage::Controls::MessageSoundBox, SoundsPage::Controls::ApplyButton,
         GeneralFile},
        {"sounds", "nast_b1", SoundsPage::Controls::StartupSoundBox, SoundsPage::Controls::ApplyButton,
         GeneralFile},
        {"popup", "nast_c1", PopupPage::Controls::TimeBox, PopupPage::Controls::ApplyButton, GeneralFile},
        {"human imitation", "nast_d1", ImitationPage::Controls::TimeBox, ImitationPage::Controls::ApplyButton,
         GeneralFile},
        {"administrator", "UserControl31", AdminPage::Controls::NumberBox, AdminPage::Controls::ApplyButton,
         AdminFile::FilePath},
        {"administrator", "UserControl31", AdminPage::Controls::PasswordBox, AdminPage::Controls::ApplyButton,
         AdminFile::FilePath},
    };
    const struct
    {
        const char *name;
        QString pasted;
        QString why;
    } values[] = {
        {"CR LF and a forged key", QStringLiteral("424242\r\nAutoEnter=1"), PageMessages::LineBreakText},
        {"LF alone", QStringLiteral("424242\nx"), PageMessages::LineBreakText},
        {"CR alone", QStringLiteral("424242\rx"), PageMessages::LineBreakText},
        {"outside the code page", QStringLiteral("/home/josé/ding.wav"), PageMessages::NotStorableText},
    };
    // Every box meets every value: eleven boxes by four values give 44 rows.
    for (const auto &box : boxes) {
        for (const auto &value : values) {
            QTest::addRow("%s %s, %s", box.page, box.box, value.name)
                << box.tab << box.box << box.button << box.file << value.pasted << value.why;
        }
    }
}

void TestSettingsPages::pastedValueRefused()
{
    QFETCH(QString, tab);
    QFETCH(QString, box);
    QFETCH(QString, button);
    QFETCH(QString, file);
    QFETCH(QString, pasted);
    QFETCH(QString, why);
    // Every page opens on values it would save as they are.
    const QByteArray general = "Server=x\r\n" + StoredLogin123 + "PlaySounds=0\r\n";
    QVERIFY(write(GeneralFile, general));
    QVERIFY(write(AdminFile::FilePath, "111\r\npass\r\n"));
    QVERIFY(write(ImitationSettings::CopyPath, " 0 \r\n400\r\n"));
    // Read before the page opens, to compare after the refused Apply.
    const QByteArray before = bytes(file);
    auto *page = openPage<SettingsPage>(tab.toLatin1().constData());
    QVERIFY(page);
    QLineEdit *line = nullptr;
    // The server box is a combo; its line edit takes the paste.
    if (box == QLatin1String(ConnectionPage::Controls::ServerBox))
        line = page->findChild<QComboBox *>(box)->lineEdit();
    else
        line = page->findChild<QLineEdit *>(box);
    QVERIFY(line);

    paste(line, pasted);
    // The box keeps the pasted text exactly, line breaks included; the refusal comes only on
    // Apply.
    QCOMPARE(line->text(), pasted);
    click(page->findChild<QPushButton *>(button));

    expectBox(PageMessages::ErrorTitle, why, Icon::Information);
    // No file changes: the page's own file, the general file and the imitation copy all keep their
    // bytes.
    QCOMPARE(bytes(file), before);
    QCOMPARE(bytes(GeneralFile), general);
    QCOMPARE(bytes(ImitationSettings::CopyPath), QByteArray(" 0 \r\n400\r\n"));
    // The page still counts as changed after the refusal.
    QVERIFY(page->hasChanged());
}

void TestSettingsPages::pagesShareTheGeneralFile()
{
    // Each page on the file the previous ones wrote: its keys after theirs, in its order.
    QVERIFY(openWindow());
    // Applied in this order, sounds, imitation, connection, popup, auto-login, each page adds its
    // keys after those already in the file.
    auto *sounds = openPage<SoundsPage>("nast_b1");
    click(control<QPushButton>(sounds, SoundsPage::Controls::ApplyButton));
    auto *imitation = openPage<ImitationPage>("nast_d1");
    click(control<QPushButton>(imitation, ImitationPage::Controls::ApplyButton));
    auto *connection = openPage<ConnectionPage>("nast1");
    retype(control<QComboBox>(connection, ConnectionPage::Controls::ServerBox)->lineEdit(), "10.0.0.1");
    click(control<QPushButton>(connection, ConnectionPage::Controls::ApplyButton));
    auto *popup = openPage<PopupPage>("nast_c1");
    click(control<QPushButton>(popup, PopupPage::Controls::ApplyButton));
    auto *autoLogin = openPage<AutoLoginPage>("nast_a1");
    typeInto(control<QLineEdit>(autoLogin, AutoLoginPage::Controls::NumberBox), "123456789");
    typeInto(control<QLineEdit>(autoLogin, AutoLoginPage::Controls::PasswordBox), "pass1");
    // The auto-login box is ticked last, so AutoEnter=1 as in StoredLogin123.
    click(control<QCheckBox>(autoLogin, AutoLoginPage::Controls::AutoLoginBox));
    click(control<QPushButton>(autoLogin, AutoLoginPage::Controls::ApplyButton));
    const QByteArray soundLines =
        ("PlaySounds=0\r\nPlaySoundsOpov=" + m_home->path() +
         "/Sounds/sndMsg.wav\r\nPlaySoundsHello=" + m_home->path() + "/Sounds/sndStartup.wav\r\n")
            .toUtf8();
    // Connection lines as on a fresh folder apart from the typed server.
    const QByteArray connectionLines = QByteArray(FreshConnection).replace("login.icq.com", "10.0.0.1");
    QCOMPARE(general(), soundLines + "AI=0\r\nAITime=400\r\n" + connectionLines +
                            "Message=0\r\nMessageUP=0\r\nMessageTime=3000\r\n" + StoredLogin123);

    // A second Apply replaces the page's lines where they stand.
    QCOMPARE(openPage<ImitationPage>("nast_d1"), imitation);
    click(control<QCheckBox>(imitation, ImitationPage::Controls::DelayBox));
    retype(control<QLineEdit>(imitation, ImitationPage::Controls::TimeBox), "1200");
    click(control<QPushButton>(imitation, ImitationPage::Controls::ApplyButton));
    // Only the imitation lines change, in place; the blocks before and after stay as they were.
    QCOMPARE(general(), soundLines + "AI=1\r\nAITime=1200\r\n" + connectionLines +
                            "Message=0\r\nMessageUP=0\r\nMessageTime=3000\r\n" + StoredLogin123);
    QVERIFY(m_dialogs.shown.isEmpty());
}

QTEST_MAIN(TestSettingsPages)
#include "tst_settingspages.moc"
