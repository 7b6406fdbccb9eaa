/*
 * Sends an operator's message to the recipient picked in a box at once, then to the copy numbers,
 * one per timer tick. send() takes the copies and the text into m_pending and m_text only when no
 * earlier copies are still going. sendNextCopy() then takes them in order, and every send, the
 * first included, emits sent.
 */
#include "records/operatormessage.h"

#include "core/timescale.h"
#include "records/contactitemsmodel.h"
#include "session/icqsession.h"
#include "storage/listfile.h"
#include "storage/textfile.h"

namespace {
const QString ContactBookPath = QStringLiteral("\\Списки пользователей\\Контакты.txt");
} // namespace

OperatorMessage::OperatorMessage(IcqSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    m_timer.setInterval(TimeScale::machineMs(CopyIntervalMs));
    connect(&m_timer, &QTimer::timeout, this, &OperatorMessage::sendNextCopy);
}

QString OperatorMessage::recipientOf(const QString &boxText)
{
    // The recipient is the text before the first " -": "12345 - Ivan" gives "12345"; without one,
    // the whole text.
    const qsizetype dash = boxText.indexOf(QStringLiteral(" -"));
    return dash < 0 ? boxText : boxText.left(dash);
}

QString OperatorMessage::outgoingText(const QString &subject, const QString &message)
{
    if (subject.isEmpty())
        return message;
    return QStringLiteral("Тема письма: ") + subject + QStringLiteral("\r\nСообщение: ") + message;
}

QString OperatorMessage::closedCopies(const QString &copies)
{
    if (copies.isEmpty() || copies.endsWith(QLatin1Char(';')))
        return copies;
    return copies + QLatin1Char(';');
}

QStringList OperatorMessage::copyNumbers(const QString &copies)
{
    QStringList numbers;
    for (const QString &entry : copies.split(QLatin1Char(';'))) {
        const QString number = entry.trimmed();
        // A copy counts only as 1 to 15 ASCII digits, which fit a long long; toLongLong drops
        // leading zeros, so " 007 " becomes "7".
        bool digits = !number.isEmpty() && number.size() <= 15;
        for (const QChar c : number)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digits)
            numbers.append(QString::number(number.toLongLong()));
    }
    return numbers;
}

QStringList OperatorMessage::contactItems()
{
    QStringList items;
    for (const QString &line : TextFile::readLines(ContactBookPath)) {
        // Empty lines of the contact book give no item.
        if (!line.isEmpty())
            items.append(ContactItemsModel::itemText(line));
    }
    return items;
}

bool OperatorMessage::send(const QString &recipientBox, const QString &copies, const QString &subject,
                           const QString &message)
{
    if (recipientBox.isEmpty() || message.isEmpty())
        return false;
    const QString text = outgoingText(subject, message);
    const bool ok = sendFromMainBot(recipientOf(recipientBox), text);
    // The result tells only of the first recipient; the copies go later, through the timer.
    if (!m_timer.isActive()) {
        m_pending = copyNumbers(copies);
        m_text = text;
        if (!m_pending.isEmpty())
            m_timer.start();
    }
    return ok;
}

void OperatorMessage::sendNextCopy()
{
    if (m_pending.isEmpty()) {
        m_timer.stop();
        Q_EMIT copiesDone();
        return;
    }
    sendFromMainBot(m_pending.takeFirst(), m_text);
    // Stopped right after the last copy, so copiesDone does not wait a further tick; the check
    // above covers a tick with nothing left.
    if (m_pending.isEmpty()) {
        m_timer.stop();
        Q_EMIT copiesDone();
    }
}

bool OperatorMessage::sendFromMainBot(const QString &number, const QString &text)
{
    const bool ok = m_session.sendMessageOn(1, text, number);
    Q_EMIT sent(number, ok);
    return ok;
}
