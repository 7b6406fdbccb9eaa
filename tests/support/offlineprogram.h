#pragma once

// The whole program, not logged in, over a fresh program folder with boxes recorded: for
// the tests of the operator's windows. A test class derives from it, calls setUpProgram()
// from init() and tearDownProgram() from cleanup(). Header only: a test that includes it
// links Korvane::MainWindowUi and Korvane::OnlineTestSupport.
#include "mainwindow/botapplication.h"
#include "platform/recordingdialogs.h"
#include "support/programhome.h"

#include <QObject>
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

    std::unique_ptr<ProgramHome> m_home;
    RecordingDialogs m_dialogs;
    std::unique_ptr<BotApplication> m_bot;
};
