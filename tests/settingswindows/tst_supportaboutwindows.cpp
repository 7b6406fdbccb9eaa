// The support and about windows, opened from the menu: their topic and contact labels
// fill the send-message window, the site opens in the browser, "Закрыть" hides.
#include "infowindowsfixture.h"

#include "platform/messagedraft.h"
#include "platform/recordingwebopener.h"
#include "recordwindows/send_message_window.h"
#include "settings/supportcontacts.h"
#include "settingswindows/about_window.h"
#include "settingswindows/support_window.h"
#include "storage/generalsettings.h"
#include "support/controls.h"
#include "windowkit/windowkit.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// The support number that configure(true) stores; the ICQ label must contain it, and every topic
// click must put it in the recipient box.
const QString SupportUin = QStringLiteral("123456789");
// The author number that configure(true) stores; it is the author link's text and, after that link
// is clicked, the recipient in contactKeepsTheMessage.
const QString AuthorUin = QStringLiteral("987654");
// The site that configure(true) stores; it is the site link's text and the only entry the
// recording opener should hold after a successful click.
const QString Site = QStringLiteral("https://korvane.example.org/");

// Stands in for the send-message window: its three boxes by their names, filled through
// the typed side the real window offers.
class SendMessageStandIn : public QWidget, public MessageDraftTarget
{
    Q_OBJECT
    Q_INTERFACES(MessageDraftTarget)
public:
    // The boxes take the object names from SendMessageWindow::Controls so that recipient(),
    // subject(), message() and topicFillsSendMessageWindow can find them with findChild. The combo
    // is made editable because setEditText only shows free text in an editable combo, and
    // currentText then returns that text.
    explicit SendMessageStandIn(QWidget *parent)
        : QWidget(parent)
    {
        m_combo = new QComboBox(this);
        m_combo->setObjectName(QLatin1String(SendMessageWindow::Controls::RecipientBox));
        m_combo->setEditable(true);
        m_subject = new QLineEdit(this);
        m_subject->setObjectName(QLatin1String(SendMessageWindow::Controls::SubjectBox));
        m_message = new QPlainTextEdit(this);
        m_message->setObjectName(QLatin1String(SendMessageWindow::Controls::MessageEdit));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_combo);
        layout->addWidget(m_subject);
        layout->addWidget(m_message);
    }
    // Recipient and subject are always overwritten, but the message only when the draft carries
    // one. A draft without a message therefore keeps what was already typed, which is what
    // contactKeepsTheMessage expects when "уже набрано" survives the author click.
    void takeDraft(const MessageDraft &draft) override
    {
        m_combo->setEditText(draft.recipient);
        m_subject->setText(draft.subject);
        // The message is dereferenced only after this check; an empty optional means "leave the
        // message box alone".
        if (draft.message)
            m_message->setPlainText(*draft.message);
    }

private:
    QComboBox *m_combo = nullptr;
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_message = nullptr;
};

// This factory is registered in init under the send-message roster key, so whenever the windows
// under test open that key they get a SendMessageStandIn parented to the given widget.
QWidget *makeSendMessageWindow(QWidget *parent)
{
    return new SendMessageStandIn(parent);
}

// A send-message window without the named boxes: it only keeps the drafts it takes.
class DraftKeeper : public QWidget, public MessageDraftTarget
{
    Q_OBJECT
    Q_INTERFACES(MessageDraftTarget)
public:
    using QWidget::QWidget;
    // Each draft is appended in arrival order, so comparing the whole list also catches a draft
    // delivered twice or not at all.
    void takeDraft(const MessageDraft &draft) override { drafts.append(draft); }

    // Every draft received so far, oldest first; plainSendMessageWindowGetsTheDraft expects
    // exactly one.
    QList<MessageDraft> drafts;
};

} // namespace

// Each test slot runs between init and cleanup, so every test starts with a fresh fixture, a reset
// web opener and the send-message factory registered.
class tst_SupportAboutWindows : public InfoWindowsFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void supportWindowTexts();
    void topicFillsSendMessageWindow_data();
    void topicFillsSendMessageWindow();
    void topicWithoutSupportNumber();
    void aboutWindowTexts();
    void contactKeepsTheMessage();
    void closeHidesAndReopensAsItWas();
    void siteOpensInTheBrowser_data();
    void siteOpensInTheBrowser();
    void plainSendMessageWindowGetsTheDraft();

private:
    void configure(bool withContacts);
    QString recipient() const;
    QString subject() const;
    QString message() const;
    // Clicks 3 pixels in from the left edge at half the label's height, for example at (3, 10) on
    // a 20-pixel-high label. That point lies inside the label whatever its width.
    template<typename T> static void clickLabel(T *label)
    {
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, label->height() / 2));
    }

    // Installed as the WebOpener instance for each test. Its result decides what a browser launch
    // reports, and its opened list records every address passed to it.
    RecordingWebOpener m_opener;
};

// setUp runs first, then the opener is reset and installed, and only then is the send-message
// factory registered on m_main.
void tst_SupportAboutWindows::init()
{
    setUp();
    // Assigning a fresh recorder clears the opened list and the result left by an earlier test.
    m_opener = RecordingWebOpener();
    WebOpener::setInstance(&m_opener);
    // From here on, any send-message window the support or about window opens is a
    // SendMessageStandIn.
    m_main->registerFactory(QLatin1String(SendMessageWindow::RosterKey), makeSendMessageWindow);
}

void tst_SupportAboutWindows::cleanup()
{
    // The global opener instance is cleared before the fixture tears down, so later code does not
    // reach this test's recorder.
    WebOpener::setInstance(nullptr);
    tearDown();
}

// With false nothing is written and the contacts stay as the fixture left them; with true all six
// contacts are set. If setValues fails, QVERIFY marks the test failed but only returns from this
// helper, and the caller goes on.
void tst_SupportAboutWindows::configure(bool withContacts)
{
    if (!withContacts)
        return;
    QVERIFY(
        Addresses::setValues({{SupportContacts::SupportUin, SupportUin},
                              {SupportContacts::SupportForum, QStringLiteral("https://forum.example.org/")},
                              {SupportContacts::SupportMail, QStringLiteral("help@example.org")},
                              {SupportContacts::AuthorUin, AuthorUin},
                              {SupportContacts::AuthorMail, QStringLiteral("author@example.org")},
                              {SupportContacts::Site, Site}}));
}

QString tst_SupportAboutWindows::recipient() const
{
    // The window is looked up by roster key on every call and dereferenced without a check, so
    // callers only use this after the send-message window exists.
    return window(QLatin1String(SendMessageWindow::RosterKey))
        ->findChild<QComboBox *>(QLatin1String(SendMessageWindow::Controls::RecipientBox))
        ->currentText();
}

QString tst_SupportAboutWindows::subject() const
{
    return window(QLatin1String(SendMessageWindow::RosterKey))
        ->findChild<QLineEdit *>(QLatin1String(SendMessageWindow::Controls::SubjectBox))
        ->text();
}

QString tst_SupportAboutWindows::message() const
{
    return window(QLatin1String(SendMessageWindow::RosterKey))
        ->findChild<QPlainTextEdit *>(QLatin1String(SendMessageWindow::Controls::MessageEdit))
        ->toPlainText();
}

void tst_SupportAboutWindows::supportWindowTexts()
{
    configure(true);
    // Opens through the menu action "tech_m" and returns the window registered under the support
    // roster key.
    auto *form = open<SupportWindow>(QStringLiteral("tech_m"), QLatin1String(SupportWindow::RosterKey));
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Тех. поддержка"));
    QCOMPARE(control<QLabel>(form, SupportWindow::Controls::InvitationLabel)->text(),
             QStringLiteral("Если у Вас возникли какие-то вопросы или проблемы с программой, "
                            "обратитесь по этим контактам:"));
    QVERIFY(control<QLabel>(form, SupportWindow::Controls::IcqLabel)->text().contains(SupportUin));
    QVERIFY(control<QLabel>(form, SupportWindow::Controls::ForumLabel)
                ->text()
                .contains(QLatin1String("forum.example.org")));
    QVERIFY(control<QLabel>(form, SupportWindow::Controls::MailLabel)
                ->text()
                .contains(QLatin1String("help@example.org")));
    QCOMPARE(control<QLabel>(form, SupportWindow::Controls::TopicHintLabel)->text(),
             QStringLiteral("Щёлкните чтобы отправить сообщение, по ниже следующей теме:"));
    const QStringList captions = {"Найдена ошибка", "Найдена грамматическая ошибка", "Вопрос по программе",
                                  "Предложение по программе или сайту"};
    // The four topic links are named Label5 to Label8, hence i + 5. For example, caption 2,
    // "Вопрос по программе", must be the text of Label7.
    for (int i = 0; i < captions.size(); ++i) {
        auto *label = form->findChild<ClickLabel *>(QStringLiteral("Label%1").arg(i + 5));
        QVERIFY(label);
        QCOMPARE(label->text(), captions.at(i));
    }
}

void tst_SupportAboutWindows::topicFillsSendMessageWindow_data()
{
    // Each row gives the topic link's object name, the subject it must produce, and the message
    // template with its CRLF line ends.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("message");
    QTest::newRow("error")
        << SupportWindow::Controls::BugTopicLink << "Найдена ошибка"
        << "Номер версии программы: 1.8 Release\r\nНазвание окон(а) где произошла ошибка: \r\n"
           "Что вы делали (в программе) из-за чего произошла ошибка: ";
    QTest::newRow("grammar") << SupportWindow::Controls::GrammarTopicLink << "Найдена грамматическая ошибка"
                             << "Название окон(а) где найдена ошибка: ";
    // The link reads "Вопрос по программе", but the subject it produces is the plural "Вопросы по
    // программе".
    QTest::newRow("question, plural subject")
        << SupportWindow::Controls::QuestionTopicLink << "Вопросы по программе"
        << "Вопрос: ";
    QTest::newRow("proposal") << SupportWindow::Controls::SuggestionTopicLink << "Предложение по программе"
                              << "Предложение(пожелание): ";
}

void tst_SupportAboutWindows::topicFillsSendMessageWindow()
{
    QFETCH(QString, label);
    QFETCH(QString, subject);
    QFETCH(QString, message);
    configure(true);
    // The send-message window is open with other text already.
    QWidget *sendWindow = show(QLatin1String(SendMessageWindow::RosterKey));
    QVERIFY(sendWindow);
    // The prefilled recipient, subject and message differ from every expected value, so the later
    // comparisons prove that each box was overwritten.
    sendWindow->findChild<QComboBox *>(QLatin1String(SendMessageWindow::Controls::RecipientBox))
        ->setEditText(QStringLiteral("555"));
    sendWindow->findChild<QLineEdit *>(QLatin1String(SendMessageWindow::Controls::SubjectBox))
        ->setText(QStringLiteral("тема"));
    sendWindow->findChild<QPlainTextEdit *>(QLatin1String(SendMessageWindow::Controls::MessageEdit))
        ->setPlainText(QStringLiteral("текст"));

    auto *form = open<SupportWindow>(QStringLiteral("tech_m"), QLatin1String(SupportWindow::RosterKey));
    QVERIFY(form);
    clickLabel(form->findChild<ClickLabel *>(label));
    // The same pointer must come back: the click reuses the already open send-message window
    // instead of creating another.
    QCOMPARE(window(QLatin1String(SendMessageWindow::RosterKey)), sendWindow);
    QVERIFY(onScreen(sendWindow));
    QCOMPARE(recipient(), SupportUin);
    QCOMPARE(this->subject(), subject);
    // The message box shows the template's line ends as line breaks.
    QCOMPARE(this->message(), QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The success path shows no message box at all.
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_SupportAboutWindows::topicWithoutSupportNumber()
{
    // With no contacts configured, the ICQ label shows SupportContacts::NotConfigured instead of a
    // number.
    configure(false);
    auto *form = open<SupportWindow>(QStringLiteral("tech_m"), QLatin1String(SupportWindow::RosterKey));
    QVERIFY(form);
    QVERIFY(control<QLabel>(form, SupportWindow::Controls::IcqLabel)
                ->text()
                .contains(SupportContacts::NotConfigured));
    clickLabel(control<ClickLabel>(form, SupportWindow::Controls::BugTopicLink));
    // The topic click brings up a box with an empty title and NoSupportUinText.
    expectBox(QString(), SupportContacts::NoSupportUinText);
    // No send-message window is created when the support number is missing.
    QVERIFY(!window(QLatin1String(SendMessageWindow::RosterKey)));
}

void tst_SupportAboutWindows::aboutWindowTexts()
{
    configure(true);
    // Opens through the menu action "o_prog1_m" and returns the window under the about roster key.
    auto *form = open<AboutWindow>(QStringLiteral("o_prog1_m"), QLatin1String(AboutWindow::RosterKey));
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(control<QLabel>(form, AboutWindow::Controls::SloganLabel)->text(),
             QStringLiteral("Интеллектуальный бот для вас"));
    QCOMPARE(control<QLabel>(form, AboutWindow::Controls::VersionLabel)->text(),
             QStringLiteral("Версия: 1.9"));
    QCOMPARE(control<QLabel>(form, AboutWindow::Controls::CoreVersionLabel)->text(),
             QStringLiteral("Версия ядра: 1.0"));
    QCOMPARE(control<ClickLabel>(form, AboutWindow::Controls::SiteLink)->text(), Site);
    QCOMPARE(control<QLabel>(form, AboutWindow::Controls::ProposalLabel)->text(),
             QStringLiteral("Если вам есть, что предложить обращайтесь на :"));
    QCOMPARE(control<QLabel>(form, AboutWindow::Controls::ContactLabel)->text(),
             QStringLiteral("ICQ       :"));
    QCOMPARE(control<ClickLabel>(form, AboutWindow::Controls::AuthorLink)->text(), AuthorUin);
    QCOMPARE(control<ClickLabel>(form, AboutWindow::Controls::CloseLink)->text(), QStringLiteral("Закрыть"));
    // The toolbar's button opens the same window.
    m_main->action(QStringLiteral("et5"))->trigger();
    QCOMPARE(window<AboutWindow>(QLatin1String(AboutWindow::RosterKey)), form);
}

void tst_SupportAboutWindows::contactKeepsTheMessage()
{
    configure(true);
    QWidget *sendWindow = show(QLatin1String(SendMessageWindow::RosterKey));
    QVERIFY(sendWindow);
    // The typed message is set before the author click; the draft that click sends must not
    // replace it.
    sendWindow->findChild<QPlainTextEdit *>(QLatin1String(SendMessageWindow::Controls::MessageEdit))
        ->setPlainText(QStringLiteral("уже набрано"));
    auto *form = open<AboutWindow>(QStringLiteral("o_prog1_m"), QLatin1String(AboutWindow::RosterKey));
    QVERIFY(form);
    clickLabel(control<ClickLabel>(form, AboutWindow::Controls::AuthorLink));
    QVERIFY(onScreen(sendWindow));
    QCOMPARE(recipient(), AuthorUin);
    // The author link supplies a fixed subject, which replaces whatever was there.
    QCOMPARE(subject(), QStringLiteral("Обращение в тех. поддержку"));
    QCOMPARE(message(), QStringLiteral("уже набрано"));

    // Without a configured number the operator is told, and nothing is filled.
    QVERIFY(Addresses::setValues({{SupportContacts::AuthorUin, QStringLiteral("не номер")}}));
    // The form is still open and is clicked again after the author value was replaced with text
    // that is not a number.
    clickLabel(control<ClickLabel>(form, AboutWindow::Controls::AuthorLink));
    // The box has an empty title and NoAuthorUinText.
    expectBox(QString(), SupportContacts::NoAuthorUinText);
}

void tst_SupportAboutWindows::closeHidesAndReopensAsItWas()
{
    configure(true);
    auto *form = open<AboutWindow>(QStringLiteral("o_prog1_m"), QLatin1String(AboutWindow::RosterKey));
    QVERIFY(form);
    // "Закрыть" only hides the window: opening it again returns the same pointer, on screen again.
    clickLabel(control<ClickLabel>(form, AboutWindow::Controls::CloseLink));
    QVERIFY(!onScreen(form));
    QCOMPARE(open<AboutWindow>(QStringLiteral("o_prog1_m"), QLatin1String(AboutWindow::RosterKey)), form);
    QVERIFY(onScreen(form));
}

void tst_SupportAboutWindows::siteOpensInTheBrowser_data()
{
    // The columns are: whether contacts are configured, what the opener reports, the addresses it
    // should record, and the expected box title and text. In "browser fails", the opener records
    // Site but returns false, so a warning box with OpenFailedTitle and Site put into
    // OpenFailedText must follow. In "not configured", the opener is never called, and NoSiteText
    // is shown.
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<QString>("boxText");
    QTest::newRow("opened") << true << true << QStringList{Site} << QString() << QString();
    QTest::newRow("browser fails") << true << false << QStringList{Site} << SupportContacts::OpenFailedTitle
                                   << SupportContacts::OpenFailedText.arg(Site);
    QTest::newRow("not configured") << false << true << QStringList() << QString()
                                    << SupportContacts::NoSiteText;
}

void tst_SupportAboutWindows::siteOpensInTheBrowser()
{
    QFETCH(bool, configured);
    QFETCH(bool, opens);
    QFETCH(QStringList, opened);
    QFETCH(QString, boxTitle);
    QFETCH(QString, boxText);
    configure(configured);
    // Sets what the recorder reports for this row before the click launches anything.
    m_opener.result = opens;
    auto *form = open<AboutWindow>(QStringLiteral("o_prog1_m"), QLatin1String(AboutWindow::RosterKey));
    QVERIFY(form);
    // The folder listing is taken before the click, so anything the click creates shows up in the
    // final comparison.
    const QStringList before = QDir(m_home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    clickLabel(control<ClickLabel>(form, AboutWindow::Controls::SiteLink));
    QCOMPARE(m_opener.opened, opened);
    // An empty box text means no box at all. Otherwise the icon follows the opener's result: true
    // gives Information (as in the "not configured" row), false gives Warning.
    if (boxText.isEmpty())
        QVERIFY(m_dialogs.shown.isEmpty());
    else
        expectBox(boxTitle, boxText, opens ? Icon::Information : Icon::Warning);
    // No shortcut file or anything else is left in the program folder.
    QCOMPARE(QDir(m_home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void tst_SupportAboutWindows::plainSendMessageWindowGetsTheDraft()
{
    configure(true);
    // A send-message window without the named boxes still receives the draft.
    m_main->registerFactory(QLatin1String(SendMessageWindow::RosterKey),
                            [](QWidget *parent) { return new DraftKeeper(parent); });
    auto *form = open<SupportWindow>(QStringLiteral("tech_m"), QLatin1String(SupportWindow::RosterKey));
    QVERIFY(form);
    clickLabel(control<ClickLabel>(form, SupportWindow::Controls::QuestionTopicLink));
    // qobject_cast yields null if the window is of any other type, which the QVERIFY below
    // catches.
    auto *sendWindow = qobject_cast<DraftKeeper *>(window(QLatin1String(SendMessageWindow::RosterKey)));
    QVERIFY(sendWindow);
    // Comparing the whole list proves that exactly one draft arrived, carrying the support number,
    // the plural subject and the question template.
    const MessageDraft expected{SupportUin, QStringLiteral("Вопросы по программе"),
                                QStringLiteral("Вопрос: ")};
    QCOMPARE(sendWindow->drafts, QList<MessageDraft>{expected});
}

QTEST_MAIN(tst_SupportAboutWindows)
#include "tst_supportaboutwindows.moc"
