#include "app/startup.h"

#include "app/settingsload.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/group_windows.h"
#include "connection/autologin.h"
#include "connection/distribution.h"
#include "connection/loginform.h"
#include "connectionwindows/login_window.h"
#include "core/clock.h"
#include "core/programfolder.h"
#include "core/vbvalues.h"
#include "files/adminfile.h"
#include "files/agreement.h"
#include "files/distributionlist.h"
#include "files/hexlog.h"
#include "files/startupsound.h"
#include "files/storedlogin.h"
#include "files/userblacklist.h"
#include "mainwindow/main_window.h"
#include "platform/dialogs.h"
#include "platform/sound.h"
#include "records/messagerecords.h"
#include "recordwindows/automailing_window.h"
#include "recordwindows/blacklist_windows.h"
#include "recordwindows/send_message_window.h"
#include "recordwindows/statistics_windows.h"
#include "recordwindows/user_list_window.h"
#include "session/icqsession.h"
#include "settings/autoopensettings.h"
#include "settings/tutorial.h"
#include "settingswindows/agreement_window.h"
#include "settingswindows/install.h"
#include "settingswindows/redirect_window.h"
#include "settingswindows/settings_window.h"
#include "settingswindows/tutorial_window.h"
#include "storage/generalsettings.h"
#include "storage/leftovers.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <cstdio>

// A slot per distribution line: the session counts them without reading the list.
static_assert(IcqSession::MaxSlot == DistributionList::MaxSlot);

const QStringList StartupSequence::AutoOpenWindows = {
    QLatin1String(SettingsWindow::RosterKey),       QLatin1String(SendMessageWindow::RosterKey),
    QLatin1String(BlacklistWindow::RosterKey),      QLatin1String(StatisticsWindow::RosterKey),
    QLatin1String(CommandManagerWindow::RosterKey), QLatin1String(GroupManagerWindow::RosterKey),
    QLatin1String(AutoMailingWindow::RosterKey),    QLatin1String(RedirectWindow::RosterKey),
    QLatin1String(UserListWindow::RosterKey),
};

const QStringList StartupSequence::DataFolders = {
    QStringLiteral("\\Настройки"),      QStringLiteral("\\Логи"),         QStringLiteral("\\Команды"),
    QStringLiteral("\\Подпрограммы\\"), QStringLiteral("\\Статистика\\"), QStringLiteral("\\Группы\\"),
};

namespace {

const QString SecondaryNumbersFormat =
    QStringLiteral("Write the secondary numbers into %1, one line each: its slot (2 for the first, then 3, "
                   "...), the number, its password and 0, separated by blanks; then start again.");

bool holdsOne(const QString &text)
{
    return VbValues::holdsNumber(text.trimmed(), 1);
}

void setModeMarks(MainWindow &window, const QString &mode)
{
    const std::pair<const char *, const char *> marks[] = {
        {"rej_auto_m", "2"}, {"rej_kom_m", "1"}, {"rej_zerk_m", "3"}};
    for (const auto &[name, itsMode] : marks) {
        if (QAction *item = window.action(QString::fromLatin1(name)))
            item->setChecked(mode == QLatin1String(itsMode));
    }
}

} // namespace

void StartupSteps::playStartupSound()
{
    const QString file = StartupSound::file(Settings::read());
    if (!file.isEmpty())
        Sound::instance().play(file);
}

void StartupSteps::askQuestion(const QString &title, const QString &text,
                               std::function<void(bool yes)> answered)
{
    const bool yes = Dialogs::instance().message(title, text, Dialogs::Icon::Question,
                                                 Dialogs::Buttons::YesNo) == Dialogs::Button::Yes;
    if (answered)
        answered(yes);
}

StartupSequence::StartupSequence(MainWindow &window, IcqSession &session, ProgramState &state,
                                 StartupSteps &steps, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_session(session)
    , m_state(state)
    , m_steps(steps)
{}

StartupSequence::Outcome StartupSequence::run()
{
    // New files a killed rewrite or fold left go first (a partial log, a copy of a list
    // with passwords); a journal a killed run left is folded next; files that hold
    // passwords or every message are tightened even before their next rewrite.
    Leftovers::recover(ProgramFolder::home());
    // The second's records under the program folder share one journal at its root.
    Storage::instance().setJournalFolder(ProgramFolder::home());
    Records::openMessageLog();
    QStringList secret = {GeneralSettings::FilePath,
                          RememberedLogin::FilePath,
                          StoredLogin::FilePath,
                          DistributionList::FilePath,
                          AdminFile::FilePath,
                          HexLog::FileName,
                          HexLog::FileName + QStringLiteral(".1")};
    secret += Records::SecretFiles;
    for (QString &path : secret)
        path = ProgramFolder::path(path);
    Storage::tighten(secret);

    // A list that is there but cannot be read is no first start: the storage layer has
    // reported it, and nothing may offer to write the bot numbers anew over it.
    if (DistributionList::isEmpty()) {
        noDistributionList();
        return m_headless ? Outcome::NeedsFolderAnswer : Outcome::NoDistributionList;
    }
    if (m_headless && !usableDistributionList())
        return Outcome::NeedsFolderAnswer;
    cleanUpAfterUncleanEnd();
    // An agreement file that cannot be read is neither accepted nor a first start.
    if (Agreement::isUnreadable()) {
        unreadable(Agreement::MarkerPath);
        return Outcome::Unreadable;
    }
    if (!agreementAccepted()) {
        if (m_headless) {
            tellWithoutDisplay(
                AgreementWindow::LicenceText,
                QStringLiteral("The agreement above has not been accepted. To accept it, write 1 "
                               "into %1 and start again.")
                    .arg(ProgramFolder::path(Agreement::MarkerPath)));
            return Outcome::NeedsFolderAnswer;
        }
        // The agreement window ends the program whichever way it is closed.
        if (QWidget *agreement = m_window.showWindow(QLatin1String(AgreementWindow::RosterKey))) {
            agreement->hide();
            agreement->setWindowModality(Qt::ApplicationModal);
            agreement->show();
        }
        return Outcome::AgreementShown;
    }
    createFolders();
    // Counts a failed write of an earlier run left wrong are set right before any user comes.
    BotDistribution::reconcileCounts();
    bool reconnectOn = false;
    if (!loadSettings(reconnectOn))
        return m_headless ? Outcome::NeedsFolderAnswer : Outcome::NoDistributionList;
    if (m_headless && m_autoLoginSlot == 0) {
        tellWithoutDisplay(
            QString(),
            QStringLiteral(
                "No automatic log-in is set, and without a display nobody can type the number and "
                "password into the log-in window. Write AutoEnter=1, AutoICQNumber and AutoPassword "
                "(scrambled: scripts/autologin.sh writes the two lines from a number and a password "
                "read from standard input), and Server and Port, into %1, then start again.")
                .arg(ProgramFolder::path(GeneralSettings::FilePath)));
        return Outcome::NeedsFolderAnswer;
    }
    m_steps.restoreChat();
    offerTutorial();
    openChosenWindows();
    purgeBlacklist();
    if (reconnectOn) {
        m_state.hideAfterLogin = true;
        m_steps.hideToTray();
    }
    return Outcome::Completed;
}

void StartupSequence::askWithoutBlocking(QWidget *parent, const QString &title, const QString &text,
                                         std::function<void(bool yes)> answered)
{
    auto *box =
        new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Answered once the box has gone, so a window the answer opens gets the keyboard.
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)] {
        QAbstractButton *button = box->clickedButton();
        if (answered)
            answered(button && box->standardButton(button) == QMessageBox::Yes);
    });
    box->open();
}

void StartupSequence::tellWithoutDisplay(const QString &boxText, const QString &whatToDo)
{
    if (!boxText.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(boxText));
    std::fprintf(stderr, "korvane: %s\n", qUtf8Printable(whatToDo));
    std::fflush(stderr);
}

void StartupSequence::noDistributionList()
{
    if (m_headless) {
        tellWithoutDisplay(LoginForm::DistributionText,
                           QStringLiteral("Without a display the bot numbers page cannot be shown. ") +
                               SecondaryNumbersFormat.arg(ProgramFolder::path(DistributionList::FilePath)));
        return;
    }
    // From the start-up, not from a click: the box must not hold the program up. The
    // settings on the bot numbers page and the start window come once it is answered.
    const QPointer<StartupSequence> self(this);
    Dialogs::instance().ask(LoginForm::DistributionTitle, LoginForm::DistributionText,
                            Dialogs::Icon::Information, Dialogs::Buttons::Ok, [self](Dialogs::Button) {
                                if (!self)
                                    return;
                                showDistributionPage(self->m_window);
                                self->m_window.showWindow(QLatin1String(LoginWindow::RosterKey));
                            });
}

bool StartupSequence::usableDistributionList()
{
    const DistributionList list = DistributionList::load();
    if (list.fileState() != DistributionList::State::Listed)
        return true; // unreadable: the storage layer has said so, the agreement check ends it
    for (const QString &line : list.skipped())
        std::fprintf(stderr, "korvane: %s: line left out: %s\n",
                     qUtf8Printable(ProgramFolder::path(DistributionList::FilePath)), qUtf8Printable(line));
    if (!list.entries().isEmpty())
        return true;
    // Without a secondary number the main one would answer every user itself, which no
    // operator who wrote the list meant.
    tellWithoutDisplay(QString(), SecondaryNumbersFormat.arg(ProgramFolder::path(DistributionList::FilePath))
                                      .prepend(QStringLiteral("No line of the list can be used. ")));
    return false;
}

void StartupSequence::unreadable(const QString &programPath)
{
    if (m_headless) {
        tellWithoutDisplay(UnreadableText.arg(ProgramFolder::path(programPath)),
                           QStringLiteral("The program ends."));
        return;
    }
    Dialogs::instance().message(UnreadableTitle, UnreadableText.arg(ProgramFolder::path(programPath)),
                                Dialogs::Icon::Critical, Dialogs::Buttons::Ok);
}

void StartupSequence::cleanUpAfterUncleanEnd()
{
    if (!holdsOne(TextFile::firstLine(CleanExitFile)))
        m_steps.cleanUpChat();
    TextFile::remove(CleanExitFile);
}

bool StartupSequence::agreementAccepted()
{
    m_state.agreementAccepted = Agreement::isAccepted() ? 1 : 0;
    return m_state.agreementAccepted == 1;
}

void StartupSequence::createFolders()
{
    for (const QString &folder : DataFolders)
        TextFile::ensureFolder(folder);
}

bool StartupSequence::loadSettings(bool &reconnectOn)
{
    SettingsLoad::Effects effects;
    effects.playStartupSound = [this] { m_steps.playStartupSound(); };
    effects.checkForUpdate = [this] { m_steps.checkForUpdate(); };
    const Settings settings = Settings::read();
    const std::optional<SettingsLoad::Loaded> loaded = SettingsLoad::read(settings.text(), effects);
    if (!loaded)
        return true;

    if (loaded->saveStatus) {
        if (QAction *item = m_window.action(QStringLiteral("zap_st_m")))
            item->setChecked(*loaded->saveStatus);
    }
    reconnectOn = settings.reconnectOn();
    if (reconnectOn)
        m_state.reconnectInterval = settings.reconnectMinutes();
    else if (m_headless && !settings.value(GeneralSettings::Key::ReConnect))
        // Nobody watches a bot without a display: unless its settings say otherwise, it
        // comes back by itself after the server dropped it or could not be reached.
        m_state.reconnectInterval = Settings::reconnectMinutes(
            QStringLiteral("1"), settings.value(GeneralSettings::Key::IntervalConnect));
    if (loaded->autoEnter)
        m_state.autoEnterOn = *loaded->autoEnter;
    if (m_state.autoEnterOn == 1 &&
        !autoLogin(loaded->autoICQNumber.value_or(QString()), loaded->autoPassword.value_or(QString())))
        return false;

    m_state.botMode = Settings::botMode(loaded->saveRejim);
    setModeMarks(m_window, m_state.botMode);
    return true;
}

bool StartupSequence::autoLogin(const QString &scrambledNumber, const QString &scrambledPassword)
{
    const std::optional<StoredLogin::Credentials> stored =
        StoredLogin::decode(scrambledNumber, scrambledPassword);
    // Without a number there is nothing to log in: the login window stays usable.
    if (!stored)
        return true;
    m_session.setMainUin(stored->uin);
    m_session.setMainPassword(stored->password);
    // An unreadable list is not an empty one (the storage layer has reported it).
    if (DistributionList::isEmpty()) {
        noDistributionList();
        return false;
    }
    const Credentials credentials{QString::number(stored->uin), stored->password};
    if (auto *login = m_window.show<LoginWindow>())
        login->showLogin(credentials, true);
    m_autoLoginSlot = AutoLogin::logIn(m_session, credentials);
    return true;
}

void StartupSequence::offerTutorial()
{
    if (holdsOne(TextFile::firstLine(Tutorial::MarkerPath)))
        return;
    m_state.botMode = QStringLiteral("1");
    setModeMarks(m_window, m_state.botMode);
    if (m_headless) {
        // Nobody can answer the question; it is asked at the next start with a display.
        tellWithoutDisplay(QString(), QStringLiteral("The tutorial is offered at a start with a display; "
                                                     "write 1 into %1 not to be asked.")
                                          .arg(ProgramFolder::path(Tutorial::MarkerPath)));
        return;
    }

    const QPointer<StartupSequence> self(this);
    auto answered = [self](bool yes) {
        if (!self)
            return;
        if (yes) {
            // The tutorial window writes the marker when it is completed.
            self->m_window.showWindow(QLatin1String(TutorialWindow::RosterKey));
            return;
        }
        Dialogs::instance().notify(TutorialLaterTitle, TutorialLaterText, Dialogs::Icon::Information,
                                   QStringLiteral("tutorial"));
        // Not marked: the tutorial is offered again at the next start.
        (void)TextFile::writeAll(Tutorial::MarkerPath, VbValues::printForm(1) + QStringLiteral("\r\n"));
    };
    m_steps.askQuestion(TutorialTitle, TutorialText, answered);
}

void StartupSequence::openChosenWindows()
{
    AutoOpenSettings chosen;
    chosen.load();
    for (qsizetype i = 0; i < AutoOpenWindows.size() && i < AutoOpenSettings::BoxCount; ++i) {
        if (chosen.values().boxes[i])
            m_window.showWindow(AutoOpenWindows.at(i));
    }
}

void StartupSequence::purgeBlacklist()
{
    // The operator learns how many bans went, in the log and without a blocking box.
    const QString report = UserBlacklist::purgeReport(UserBlacklist::purgeExpired(Clock::instance().today()));
    if (report.isEmpty())
        return;
    qInfo("%s", qPrintable(report));
    Dialogs::instance().notify(QString(), report, Dialogs::Icon::Information,
                               QStringLiteral("blacklist purge"));
}
