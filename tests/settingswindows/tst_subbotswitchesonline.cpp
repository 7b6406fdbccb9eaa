// The sub-bot switch windows against a bot online on the local OSCAR server: a user's
// request gets the sub-bot's "off" answer exactly while the window's box is unchecked.
#include "assembly/engineassembly.h"
#include "core/namedtimer.h"
#include "engine/currencybot.h"
#include "engine/quotationbot.h"
#include "engine/weatherbot.h"
#include "enginewindows/message_popup_window.h"
#include "platform/recordingdialogs.h"
#include "session/icqsession.h"
#include "settingswindows/subbot_switch_windows.h"
#include "support/controls.h"
#include "support/onlinebot.h"
#include "support/programhome.h"

#include <QCheckBox>
#include <QTest>

#include <memory>

namespace {
// Screen name that sends every request in these tests.
const QString User = QStringLiteral("424242");
}

class tst_SubBotSwitchesOnline : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answerFollowsTheBox_data();
    void answerFollowsTheBox();

private:
    std::unique_ptr<OnlineBotFixture> m_online;
    std::unique_ptr<TimerRegistry> m_timers;
    std::unique_ptr<EngineParts> m_engine;
};

void tst_SubBotSwitchesOnline::init()
{
    m_online = std::make_unique<OnlineBotFixture>(OnlineBotFixture::RecordedBoxes);
    QVERIFY(m_online->home.isValid());
    QVERIFY2(m_online->bot->isListening(), qPrintable(m_online->bot->errorString()));
    m_timers = std::make_unique<TimerRegistry>();
    IntakeStages stages;
    // installEngine fills stages, which are then given to the bot's intake, so requests reach the
    // sub-bots only after this; logging in comes last, once the engine is wired in.
    m_engine = installEngine(*m_timers, m_online->bot->session(), m_online->bot->intake(), stages,
                             std::make_unique<MessagePopupWindow>(), nullptr);
    m_online->bot->intake().setStages(stages);
    QVERIFY(m_online->bot->logIn());
}

void tst_SubBotSwitchesOnline::cleanup()
{
    // m_online is null when init() stopped before making it. The intake's stages are cleared
    // before the engine is reset.
    if (m_online)
        m_online->bot->intake().setStages({});
    // Reset in reverse order of creation.
    m_engine.reset();
    m_timers.reset();
    m_online.reset();
}

void tst_SubBotSwitchesOnline::answerFollowsTheBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("offText");
    // No feed address is configured: a switched-on sub-bot gets as far as saying so.
    QTest::addColumn<QString>("onText");
    QTest::newRow("weather") << WeatherBotWindow::RosterKey << "!погода Москва" << WeatherBot::OffText
                             << WeatherBot::TownNotFoundText;
    QTest::newRow("currency") << CurrencyBotWindow::RosterKey << "!кв" << CurrencyBot::OffText
                              << CurrencyBot::UnavailableText;
    QTest::newRow("quotations") << QuotationBotWindow::RosterKey << "!bash 3" << QuotationBot::OffText
                                << QuotationBot::UnavailableText;
    QTest::newRow("quotations, Russian")
        << QuotationBotWindow::RosterKey << "!баш" << QuotationBot::OffText << QuotationBot::UnavailableText;
}

void tst_SubBotSwitchesOnline::answerFollowsTheBox()
{
    QFETCH(QString, name);
    QFETCH(QString, request);
    QFETCH(QString, offText);
    QFETCH(QString, onText);

    // Any key other than weather or currency opens the quotations window.
    std::unique_ptr<SubBotSwitchWindow> form;
    if (name == QLatin1String(WeatherBotWindow::RosterKey))
        form = std::make_unique<WeatherBotWindow>();
    else if (name == QLatin1String(CurrencyBotWindow::RosterKey))
        form = std::make_unique<CurrencyBotWindow>();
    else
        form = std::make_unique<QuotationBotWindow>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // The one box name is used for all three windows.
    auto *box = control<QCheckBox>(form.get(), QuotationBotWindow::Controls::SwitchBox);
    QVERIFY(box);

    // The box starts unchecked, and the request gets the off text.
    QCOMPARE(m_online->bot->ask(User, request), offText);
    // Clicks 6 pixels from the left edge at mid-height, where the indicator is, rather than at the
    // widget's centre.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QVERIFY(box->isChecked());
    // Switched on, the sub-bot handles the request and answers with the row's onText.
    QCOMPARE(m_online->bot->ask(User, request), onText);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QVERIFY(!box->isChecked());
    // Unchecking again brings back the off answer.
    QCOMPARE(m_online->bot->ask(User, request), offText);
}

QTEST_MAIN(tst_SubBotSwitchesOnline)
#include "tst_subbotswitchesonline.moc"
