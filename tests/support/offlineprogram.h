#pragma once

// The whole program, not logged in, over a fresh program folder with boxes recorded: for
// the tests of the operator's windows. A test class derives from it, calls setUpProgram()
// from init() and tearDownProgram() from cleanup(). Header only: a test that includes it
// links Korvane::MainWindowUi and Korvane::OnlineTestSupport.
#include "mainwindow/botapplication.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "support/programhome.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QRect>
#include <QTest>

#include <memory>

class OfflineProgram : public QObject
{
protected:
    void setUpProgram()
    {
        m_home = std::make_unique<ProgramHome>();
        QVERIFY(m_home->isValid());
        m_dialogs = RecordingDialogs();
        Dialogs::setInstance(&m_dialogs);
        m_bot = std::make_unique<BotApplication>();
    }
    void tearDownProgram()
    {
        m_bot.reset();
        Dialogs::setInstance(nullptr);
        m_home.reset();
    }

    MainWindow &main() const { return m_bot->mainWindow(); }
    // The main window's area for its child windows.
    QRect area() const { return main().mdiArea()->viewport()->rect(); }
    static QString describe(const QRect &rect)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    }
    // Every child window shown lies inside the area.
    void verifyAllInside() const
    {
        for (QMdiSubWindow *frame : main().mdiArea()->subWindowList()) {
            if (frame->isHidden())
                continue;
            QVERIFY2(area().contains(frame->geometry()),
                     qPrintable(QStringLiteral("%1 at %2 leaves the %3 area")
                                    .arg(frame->widget()->objectName(), describe(frame->geometry()),
                                         describe(area()))));
        }
    }

    std::unique_ptr<ProgramHome> m_home;
    RecordingDialogs m_dialogs;
    std::unique_ptr<BotApplication> m_bot;
};
