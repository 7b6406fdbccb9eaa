/*
 * Answers the currency command with dollar and euro rates fetched by a raw HTTP request over TCP.
 * handleCurrencyRequest, run for each message, checks the sub-bot switch and the configured host
 * and port, records the asker, and opens a socket only when none is open, so everyone asking
 * meanwhile shares one request. The reply builds up in m_buffer until the server closes or fails,
 * goes quiet for QuietMs, passes MaxReplyBytes, or the deadline fires. finish then parses it once,
 * and answerAll sends the same text to every recorded asker.
 */
#include "engine/currencybot.h"

#include "core/cp1251.h"
#include "core/linetexts.h"
#include "core/timescale.h"
#include "core/vbvalues.h"

#include <QTcpSocket>

namespace {} // namespace

CurrencyBot::CurrencyBot(const WebContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    // Both timers are single-shot and both lead to finish: the quiet one restarts on every read,
    // and the deadline is started once per request.
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(TimeScale::machineMs(QuietMs));
    m_deadline.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, &CurrencyBot::finish);
    connect(&m_deadline, &QTimer::timeout, this, &CurrencyBot::finish);
}

CurrencyBot::~CurrencyBot()
{
    if (m_socket) {
        // Disconnecting first keeps abort from sending disconnected or errorOccurred into finish
        // while this object is being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// The cheap first-character test rejects most messages before any upper-casing; only the first
// three characters are compared, so longer text after the command still matches.
bool CurrencyBot::isRequest(const QString &messageText)
{
    // Asked of every message: most do not start with the "!" and are not upper-cased.
    return messageText.startsWith(QLatin1Char('!')) &&
           VbValues::upperCase(messageText.left(3)) == QStringLiteral("!КВ");
}

// Built as text with CrLf line ends and sent as code page 1251 bytes; only the Host line varies.
QByteArray CurrencyBot::requestBytes(const QString &host)
{
    const QString text =
        QStringLiteral("GET /js/rbc_b_w.js HTTP/1.1") + CrLf + QStringLiteral("Host: ") + host + CrLf +
        QStringLiteral("Accept-Language: ru") + CrLf +
        QStringLiteral("User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)") + CrLf +
        QStringLiteral("Connection: Keep -Alive") + CrLf + CrLf;
    return Cp1251::encode(text);
}

std::optional<QString> CurrencyBot::ratesText(const QString &reply)
{
    QString text = reply;
    // A reply whose status line reports 200 loses everything up to its first blank line, leaving
    // the body, or nothing when there is no blank line; any other reply is searched whole for the
    // marker.
    const qsizetype lineEnd = text.indexOf(CrLf);
    const QString statusLine = lineEnd < 0 ? text : text.left(lineEnd);
    if (statusLine.left(15) == QLatin1String("HTTP/1.1 200 OK")) {
        const qsizetype bodyAt = text.indexOf(CrLf + CrLf);
        text = bodyAt < 0 ? QString() : text.mid(bodyAt + 4);
    }

    const qsizetype marker = text.indexOf(Marker);
    if (marker < 0)
        return std::nullopt;
    // The dollar rate starts a fixed offset past the marker's start and ends at the first quote
    // followed by a comma.
    const QString kept = text.mid(marker + 23);
    const qsizetype dollarEnd = kept.indexOf(QStringLiteral("\","));
    if (dollarEnd < 0)
        return std::nullopt;
    // The euro rate follows two spaces and a quote, and ends at the next quote followed by a comma
    // found from that quote on.
    const qsizetype euroLead = kept.indexOf(QStringLiteral("  \""));
    if (euroLead < 0)
        return std::nullopt;
    const qsizetype euroEnd = kept.indexOf(QStringLiteral("\","), euroLead + 2);
    // A match at the opening quote itself, a quote followed at once by a comma, is rejected.
    if (euroEnd < euroLead + 3)
        return std::nullopt;
    // If either rate is longer than MaxRateLength characters, the whole reply is treated as
    // unusable.
    if (dollarEnd > MaxRateLength || euroEnd - (euroLead + 3) > MaxRateLength)
        return std::nullopt;
    return QStringLiteral("Курс доллара: ") + kept.left(dollarEnd) + CrLf + QStringLiteral("Курс евро: ") +
           kept.mid(euroLead + 3, euroEnd - (euroLead + 3)) + CrLf;
}

StageOutcome CurrencyBot::handleCurrencyRequest(MessageState &state)
{
    if (!isRequest(state.messageText))
        return StageOutcome::Continue;
    // With the sub-bot switched off the asker is told so, and no later stage sees the message.
    if (!SubBotSwitch(SwitchPath).isOn()) {
        send(state.slot, state.senderUin, OffText);
        return StageOutcome::Stop;
    }
    const std::optional<QString> hostValue = Addresses::value(WebAddresses::CurrencyHost);
    const QString host = hostValue.value_or(QString()).trimmed();
    // A missing port setting leaves DefaultPort; a set one that does not parse or is zero makes
    // the service unavailable.
    quint16 port = DefaultPort;
    if (const std::optional<QString> portValue = Addresses::value(WebAddresses::CurrencyPort)) {
        bool ok = false;
        port = portValue->trimmed().toUShort(&ok);
        if (!ok || port == 0)
            port = 0;
    }
    if (host.isEmpty() || port == 0) {
        send(state.slot, state.senderUin, UnavailableText);
        return StageOutcome::Stop;
    }

    // An asker already waiting on the same slot is not added twice, so one request gives one
    // answer per user and slot.
    for (const Requester &requester : std::as_const(m_requesters)) {
        if (requester.slot == state.slot && requester.uin == state.senderUin)
            return StageOutcome::Stop;
    }
    m_requesters.append({state.slot, state.senderUin});
    // A request already under way is joined rather than started again; its answer goes to every
    // listed asker.
    if (!m_socket)
        start(host, port);
    return StageOutcome::Stop;
}

void CurrencyBot::start(const QString &host, quint16 port)
{
    m_host = host;
    m_buffer.clear();
    auto *socket = new QTcpSocket(this);
    m_socket = socket;
    // The request is written only once the connection stands, and it uses m_host as set for this
    // request.
    connect(socket, &QTcpSocket::connected, this, [this, socket] { socket->write(requestBytes(m_host)); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        m_buffer += socket->readAll();
        // A reply over MaxReplyBytes is cut short here and parsed as it stands.
        if (m_buffer.size() > MaxReplyBytes) {
            finish();
            return;
        }
        m_quiet.start();
    });
    // A server that closes after its reply needs no quiet second; one that fails
    // before sending anything is answered at once.
    connect(socket, &QTcpSocket::disconnected, this, &CurrencyBot::finish);
    connect(socket, &QTcpSocket::errorOccurred, this, [this] { finish(); });
    // The deadline bounds the whole exchange, from connecting to the last byte.
    m_deadline.start(TimeScale::machineMs(m_context.timeoutMs));
    socket->connectToHost(host, port);
}

void CurrencyBot::finish()
{
    // Every ending arrives here, from the timers and from the socket alike; clearing m_socket
    // first makes later calls return at once, so each request is answered only once.
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    // deleteLater, because finish may be running inside one of this socket's own signals.
    socket->deleteLater();
    m_quiet.stop();
    m_deadline.stop();

    // An empty or unusable reply gives every asker FailedText.
    const std::optional<QString> rates = ratesText(Cp1251::decode(m_buffer));
    m_buffer.clear();
    answerAll(rates.value_or(FailedText));
}

void CurrencyBot::answerAll(const QString &text)
{
    // The list is taken out before any send, so a request that arrives afterwards starts a new
    // list.
    const QList<Requester> requesters = std::exchange(m_requesters, {});
    for (const Requester &requester : requesters)
        send(requester.slot, requester.uin, text);
}

// Uses queueAnswer when the context provides it, otherwise the plain send; with neither, the text
// goes nowhere.
void CurrencyBot::send(int slot, const QString &uin, const QString &text)
{
    // Like every answer, through the answer timer.
    if (m_context.queueAnswer)
        m_context.queueAnswer(slot, uin, text);
    else if (m_context.send)
        m_context.send(slot, text, uin);
}
