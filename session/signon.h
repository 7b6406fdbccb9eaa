#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

// One slot's sign-on at its session server: each handler answers one frame of the
// server's, the frames one step sends leave together, and it knows which frame it waits
// for. What it needs of the session (writing, the rate classes, the slot's state) it asks
// through its Link.
//
// The packets it sends are its static functions, each the data part of one FLAP frame
// (the caller adds the header with the slot's sequence number). All but the hello are
// channel 2.
class SignOn
{
public:
    // What a sign-on needs of its slot and session.
    struct Link
    {
        // Queues a frame of the slot's session connection; a non-empty line goes to the trace.
        std::function<void(quint8 channel, const QByteArray &payload, const QString &traceLine)> queueFrame;
        std::function<void(const QString &line)> note;
        // While held, what is queued waits; the last release writes it.
        std::function<void()> holdFrames;
        std::function<void()> letFramesGo;
        // The hello came: the slot's sequence starts.
        std::function<void()> helloCame;
        // The server's rate classes (SNAC 1,7 data); false when the slot had to be given up.
        std::function<bool(QByteArrayView data)> rateClassesCame;
        // Everything up to the set-status request is queued: the slot is signed on.
        std::function<void()> reachedSignedOn;
        // The post-login actions, between the set-status request and client-ready.
        std::function<void()> postLoginActions;
        // The number the slot logged in with.
        std::function<qint32()> loggedInUin;
        // The visible list's lines, as the operator keeps them.
        std::function<QStringList()> visibleListLines;
        // The sign-on's last frames are queued: what waited for it may go.
        std::function<void()> waitingMayGo;
        // The sign-on has run to its end.
        std::function<void()> ranToEnd;
    };

    // The frame of the server's the sign-on waits for next.
    enum class Step {
        Idle,          // no session connection handed over
        Hello,         // channel 1: the server's hello
        ServerReady,   // SNAC 1,3
        Versions,      // SNAC 1,18
        RateInfo,      // SNAC 1,7
        PrivacyRights, // SNAC 9,3
        Done,          // signed on
    };

    SignOn() = default;
    explicit SignOn(Link link)
        : m_link(std::move(link))
    {}
    void setLink(Link link) { m_link = std::move(link); }

    // A new session connection with the login reply's cookie: nothing of our own may go
    // out on it before its hello (the server would take the hello's number for a break in
    // the sequence).
    void start(const QByteArray &cookie);
    // The session connection is gone.
    void reset();

    Step step() const { return m_step; }
    bool awaitingHello() const { return m_step == Step::Hello; }
    const QByteArray &cookie() const { return m_cookie; }

    // The handlers: each answers its frame whatever step the sign-on is at (a server may
    // repeat one), and moves the step on.
    void onHello();
    void onServerReady();
    void onVersions();
    void onRateInfo(QByteArrayView data);
    void onPrivacyRights();

    // Channel 1: version 00 00 00 01 and the cookie of the login reply as TLV 6.
    static QByteArray sessionHello(QByteArrayView authCookie);

    // Answer to SNAC 1,3: SNAC 1,17, the service versions.
    static QByteArray serviceVersions();
    // Answer to SNAC 1,18: SNAC 1,6, the rate information request.
    static QByteArray rateRequest();

    // Answers to SNAC 1,7, sent in this order.
    static QByteArray rateAcknowledge();       // 1,8, rate classes 1 to 5
    static QByteArray ownInfoRequest();        // 1,E
    static QByteArray locationRightsRequest(); // 2,2
    static QByteArray contactRightsRequest();  // 3,2
    static QByteArray messageParamsRequest();  // 4,4
    static QByteArray privacyRightsRequest();  // 9,2

    // Answers to SNAC 9,3, sent in this order (the post-login actions run after setStatus).
    static QByteArray setMessageParams(); // 4,2
    static QByteArray setLocationInfo();  // 2,4, two capabilities
    // 9,7: one length-prefixed number per entry; entries are the visible list's numbers.
    static QByteArray addVisible(const QStringList &numbers);
    static QByteArray setStatusOnline();                  // 1,1E with the sign-on direct-connection block
    static QByteArray clientReady();                      // 1,2
    static QByteArray offlineMessagesRequest(qint32 uin); // 15,2, request id 00 01 00 02
    // 15,2 information request n (1, 2, 3) for key.
    static QByteArray infoRequest(qint32 uin, int n, const QString &key);

    // The keys of the three information requests, in order.
    static QStringList infoKeys();

    // The numbers of the visible-list file's text: each non-empty line (blanks around it
    // dropped) that is 1 to 15 digits. Other lines are left out.
    static QStringList visibleNumbers(const QStringList &lines);

private:
    // The frames of one step leave together.
    class Together
    {
    public:
        explicit Together(const Link &link)
            : m_link(link)
        {
            m_link.holdFrames();
        }
        ~Together() { m_link.letFramesGo(); }
        Together(const Together &) = delete;
        Together &operator=(const Together &) = delete;

    private:
        const Link &m_link;
    };

    Link m_link;
    Step m_step = Step::Idle;
    QByteArray m_cookie;
};
