#include "app/botapplication.h"
#include "app/exitsequence.h"
#include "app/programstart.h"
#include "core/clock.h"
#include "core/programfolder.h"
#include "desktop/platformservices.h"
#include "desktop/translations.h"
#include "mainwindow/main_window.h"
#include "mainwindow/pictures.h"
#include "platform/dialogs.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <QApplication>
#include <QLockFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    SystemClock::settleTimeZone();
    ProgramStart::chooseOffscreenWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    // Every read and write of the program folder goes through this storage layer; what
    // it holds back is written when the application is about to quit.
    Storage storage;
    Storage::setInstance(&storage);
    // The program ends through its exit sequence only, never because the last visible
    // window closed (the main window may be hidden in the tray).
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    QApplication::setWindowIcon(Pictures::programIcon());
    useRussianLocale();
    ProgramFolder::init(QApplication::arguments());
    const auto services = installPlatformServices(QApplication::arguments());

    // Checked before any file is touched: a second Korvane on one folder would write
    // over the first one's files.
    const ProgramStart::Claim claim = ProgramStart::claimFolder(ProgramFolder::home());
    if (!claim.ok) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(claim.refusal));
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            Dialogs::instance().message(QStringLiteral("Ошибка"), claim.refusal, Dialogs::Icon::Critical);
        return 1;
    }

    // The running bot never rewrites a file the operator edits unchecked, whatever asks.
    TextFile::refuseUncheckedHandEdits(true);
    BotApplication bot;
    // A termination signal ends the run the way the exit menu item does.
    ExitSignals exitSignals;
    QObject::connect(&exitSignals, &ExitSignals::received, &bot.exitSequence(), &ExitSequence::run);
    bot.setQuestionsWithoutBlocking(true);
    // Offscreen nobody sees a box: the start says on standard error what it would ask.
    bot.setHeadless(QGuiApplication::platformName() == QLatin1String("offscreen"));
    bot.run();
    return QApplication::exec();
}
