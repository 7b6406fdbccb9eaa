#pragma once

#include "session/scriptedpeer.h"

#include "connection/sessionfiles.h"
#include "platform/recordingdialogs.h"
#include "session/icqsession.h"
#include "support/alerts.h"
#include "support/frames.h"
#include "support/programhome.h"

#include <QTest>

#include <memory>

// A session in a program folder of its own, with a login server end and a session server
// end whose every byte the test writes: what the session's tests and the intake's start
// from. A test class derives from it and calls setUpSession() from init() and
// tearDownSession() from cleanup().
class ScriptedSession
{
protected:
    // The checks fail the present test when a server end cannot listen.
    void setUpSession()
    {
        m_dir = std::make_unique<ProgramHome>();
        QVERIFY(m_dir->isValid());
        m_dialogs = std::make_unique<RecordingDialogs>();
        Dialogs::setInstance(m_dialogs.get());
        m_login = std::make_unique<ScriptedPeer>();
        m_bos = std::make_unique<ScriptedPeer>();
        QVERIFY(m_login->listen());
        QVERIFY(m_bos->listen());
        m_session = std::make_unique<IcqSession>(m_sessionFiles);
    }

    void tearDownSession()
    {
        m_session.reset();
        m_login.reset();
        m_bos.reset();
        Dialogs::setInstance(nullptr);
        m_dialogs.reset();
        m_dir.reset();
    }

    // The login leg of slot, handed over to m_bos; returns the session connection's index.
    int loginLeg(int slot, const QByteArray &number)
    {
        return ScriptedSignOn::loginLeg(*m_session, *m_login, *m_bos, slot, number);
    }
    // Writes the session hello on connection i of m_bos and waits for the bot's answer.
    void sessionHello(int i) { ScriptedSignOn::sessionHello(*m_bos, i); }
    // The whole sign-on of connection i after its hello.
    void signOn(int i) { ScriptedSignOn::signOn(*m_bos, i); }
    // Writes bytes on connection i and waits until the bot has sent `frames` frames there.
    void writeAndWait(int i, const QByteArray &bytes, int frames)
    {
        ScriptedSignOn::writeAndWait(*m_bos, i, bytes, frames);
    }

    // The messages among frames the bot sent, in order.
    static QList<SentMessage> sentMessages(const QList<FlapFrame> &frames)
    {
        QList<SentMessage> messages;
        for (const FlapFrame &frame : frames) {
            const SentMessage message = readSentMessage(frame);
            if (!message.to.isEmpty())
                messages.append(message);
        }
        return messages;
    }

    std::unique_ptr<ProgramHome> m_dir;
    std::unique_ptr<RecordingDialogs> m_dialogs;
    std::unique_ptr<ScriptedPeer> m_login;
    std::unique_ptr<ScriptedPeer> m_bos;
    SessionFiles m_sessionFiles;
    std::unique_ptr<IcqSession> m_session;
};
