/*
 * Runs each incoming message through a chain built from s_stages. Each row either calls an
 * AnswerEngine member or a stage plugged in through setStages, and the last row queues
 * state.replyText with the answer sender. Answers come from the sender's group file and then the
 * common group. By record kind, an answer is the inline text, a named file, random picks, a
 * download or an external program. Downloads and programs wait in m_deferred and later re-enter
 * the chain through m_chain.resume, with the options saved from their own run. The options stage
 * reloads m_options for each message, and the stages after it read that copy.
 */
#include "engine/answerengine.h"

#include "commands/commandbase.h"
#include "core/cp1251.h"
#include "core/linetexts.h"
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "core/random.h"
#include "core/softassert.h"
#include "core/timescale.h"
#include "core/vbvalues.h"
#include "engine/httpget.h"
#include "engine/servicetext.h"
#include "files/adminfile.h"
#include "files/connectionlogfile.h"
#include "files/groupnumbers.h"
#include "files/ownnumbers.h"
#include "files/redirectfile.h"
#include "files/signaturefile.h"
#include "records/messagerecords.h"
#include "storage/fileio.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"

#include <QDir>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <iterator>
#include <utility>

Q_LOGGING_CATEGORY(lcAnswerEngine, "korvane.engine", QtInfoMsg)

namespace {

const QString AutoResponderPath = QStringLiteral("\\Настройки\\Автоответчик.txt");
const QString PowerOffWord = QStringLiteral("!выключить");
const QString RebootWord = QStringLiteral("!перезагрузить");
// Caps the answers split from one pool and the signatures drawn from, so a huge file cannot grow
// an unbounded list.
constexpr int MaxPieces = 10000;

bool modeIs(const QString &text, double value)
{
    return VbValues::holdsNumber(text, value);
}

// Where the message's first CR LF starts, -1 without one. Asked twice of every message:
// a look for the lone CR is quicker than one for the two characters.
qsizetype lineBreakIn(const QString &text)
{
    const QChar cr(u'\r');
    // The loop stops at a CR in the last position, since no LF can follow it. Example: "a\rb\r\n"
    // skips the CR at 1 (a 'b' follows) and returns 3.
    for (qsizetype at = text.indexOf(cr); at >= 0 && at + 1 < text.size(); at = text.indexOf(cr, at + 1)) {
        if (text.at(at + 1) == u'\n')
            return at;
    }
    return -1;
}

// Lines joined by CR LF; empty lines before the first text line are dropped.
QString joinFromLine(const QStringList &lines, qsizetype from)
{
    // Example: from 1, the lines "head", "", "x", "y" give "x\r\ny". An empty line is only skipped
    // while nothing has been joined yet, so an empty line between "x" and "y" stays.
    QString joined;
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (joined.isEmpty())
            joined = lines.at(i);
        else
            joined += CrLf + lines.at(i);
    }
    return joined;
}

// A file named in a record: an absolute path stands as it is, anything else is a path
// inside the program folder.
QString readNamedFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (QDir::isAbsolutePath(path) && path.startsWith(QLatin1Char('/')))
        return TextFile::readAll(TextFile::Absolute{path});
    return TextFile::readAll(path);
}

// The text after the first blank of a labelled line ("Тип: 2" -> "2").
QString labelValue(const QString &line)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : line.mid(blank + 1);
}

// Answers separated by lines that hold only the separator.
QStringList splitPieces(QString pool, const QString &separator)
{
    QStringList pieces;
    // Without a separator the whole pool is one answer, less one trailing CR LF; an empty pool
    // gives no answers.
    if (separator.isEmpty()) {
        if (pool.endsWith(CrLf))
            pool.chop(CrLf.size());
        if (!pool.isEmpty())
            pieces.append(pool);
        return pieces;
    }
    QStringView rest(pool);
    // Example: pool "a\r\n##\r\nb\r\n##\r\n" with "##" gives "a" and "b". Each piece loses the CR
    // LF before the separator, the rest loses the one after it, and the empty remainder is
    // dropped. Two separators in a row give an empty piece, which is kept.
    while (pieces.size() < MaxPieces) {
        const qsizetype at = rest.indexOf(separator);
        if (at < 0) {
            QStringView last = rest;
            if (last.endsWith(CrLf))
                last.chop(CrLf.size());
            if (!last.isEmpty() && last != separator)
                pieces.append(last.toString());
            break;
        }
        QStringView piece = rest.left(at);
        if (piece.endsWith(CrLf))
            piece.chop(CrLf.size());
        pieces.append(piece.toString());
        rest = rest.mid(at + separator.size());
        if (rest.startsWith(CrLf))
            rest = rest.mid(CrLf.size());
    }
    return pieces;
}

} // namespace

// A row of the table as a stage of the chain.
class AnswerEngine::Step final : public MessageStage
{
public:
    // Keeps a reference to a row of the static table, which outlives it. A row without fn names a
    // place in EngineStages that is looked up on each run, so setStages can change it after the
    // chain is built.
    Step(AnswerEngine &engine, const StageRow &row)
        : m_engine(engine)
        , m_row(row)
    {}
    StageOutcome run(MessageState &state) override
    {
        return m_row.fn ? (m_engine.*m_row.fn)(state) : m_engine.runPlace(m_row.place, state);
    }

private:
    AnswerEngine &m_engine;
    const StageRow &m_row;
};

namespace {
// Where a deferred answer resumes: a group's answer before the common group's lookup,
// the common group's after it.
constexpr std::string_view CommonAnswerStage = "common answer";
// The two names where deferred answers re-enter; each must match a row of the stage table for
// m_chain.resume to find it.
constexpr std::string_view UnknownCommandStage = "unknown command";
// The chat's two stages, as a chat that lends them names them.
constexpr std::string_view ChatModerationStage = "chat moderation";
// setStages looks for these two names in the lent chat's own chain.
constexpr std::string_view ChatStage = "chat";
} // namespace

// The engine's part of the chain, in its order. Each stage sees the message's own state.
const AnswerEngine::StageRow AnswerEngine::s_stages[] = {
    {"power commands", &AnswerEngine::stagePowerCommands},
    {"additional answers", nullptr, &EngineStages::addAnswerVariant},
    {"clear reply", &AnswerEngine::stageClearReply},
    {"anti-spam", nullptr, &EngineStages::checkAntiSpam},
    {"mirror", &AnswerEngine::stageMirror},
    {"auto-responder", &AnswerEngine::stageAutoResponder},
    {"vote", nullptr, &EngineStages::handleVote},
    {"weather", nullptr, &EngineStages::handleWeatherRequest},
    {"quotations", nullptr, &EngineStages::handleQuotationRequest},
    {"currency", nullptr, &EngineStages::handleCurrencyRequest},
    {"admin contact", nullptr, &EngineStages::handleAdminContact},
    {"notepad", nullptr, &EngineStages::handleNotepad},
    {ChatModerationStage, &AnswerEngine::stageChatModeration},
    {ChatStage, &AnswerEngine::stageChat},
    {"redirect", &AnswerEngine::stageRedirect},
    {"sound", nullptr, &EngineStages::playEventSound},
    {"statistics", &AnswerEngine::stageStatistics},
    {"command base options", &AnswerEngine::stageOptions},
    {"popup", nullptr, &EngineStages::showMessagePopup},
    {"group answer", &AnswerEngine::stageGroupAnswer},
    {CommonAnswerStage, &AnswerEngine::stageCommonAnswer},
    {UnknownCommandStage, &AnswerEngine::stageUnknownCommand},
    {"signature", &AnswerEngine::stageSignature},
    {StageChain::HandOver, &AnswerEngine::stageAnswerTimer},
};

AnswerEngine::AnswerEngine(NamedTimer &answerTimer, SendFunction send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
    , m_sender(answerTimer, m_send)
    , m_network(new QNetworkAccessManager(this))
{
    // m_steps owns the Step objects and the chain holds plain pointers to them, so both live
    // exactly as long as the engine.
    for (const StageRow &row : s_stages) {
        m_steps.push_back(std::make_unique<Step>(*this, row));
        m_chain.append(row.name, m_steps.back().get());
    }
}

AnswerEngine::~AnswerEngine()
{
    // Downloads must not call back into a half-destroyed engine; a destroyed get reports nothing.
    for (auto &[id, deferred] : m_deferred)
        delete std::exchange(deferred.download, nullptr);
}

void AnswerEngine::setStages(const EngineStages &stages)
{
    m_stages = stages;
    // Cleared first, so a split from an earlier call is never kept when the new chat cannot be
    // split.
    m_chatModeration = nullptr;
    m_chat = stages.handleChatMessage;
    const StageChain *parts = m_chat ? m_chat->chain() : nullptr;
    if (!parts)
        return;
    MessageStage *moderation = nullptr;
    MessageStage *chat = nullptr;
    for (const StageChain::Entry &entry : parts->entries()) {
        if (entry.name == ChatModerationStage)
            moderation = entry.stage;
        else if (entry.name == ChatStage)
            chat = entry.stage;
    }
    // Stages of other names would be left out: such a chat stands as one stage.
    if (moderation && chat && parts->entries().size() == 2) {
        m_chatModeration = moderation;
        m_chat = chat;
    }
}

StageOutcome AnswerEngine::runPlace(MessageStage *EngineStages::*place, MessageState &state)
{
    // A place left null in EngineStages makes its row pass the message on.
    MessageStage *stage = m_stages.*place;
    return stage ? stage->run(state) : StageOutcome::Continue;
}

void AnswerEngine::sendDirect(const MessageState &state, const QString &txt, const QString &toUin)
{
    // Without a send function nothing goes out and nothing is reported.
    if (m_send)
        m_send(state.slot, txt, toUin);
}

StageOutcome AnswerEngine::stagePowerCommands(MessageState &state)
{
    // Accepts the word alone or "word:password"; the text before the first colon must be the whole
    // word. kind is 1 for the power-off word and 2 for the reboot word, and is passed to
    // shutdownSystem as it is.
    const qsizetype colon = state.messageText.indexOf(QLatin1Char(':'));
    const QString word = colon < 0 ? state.messageText : state.messageText.left(colon);
    int kind = 0;
    if (word == PowerOffWord)
        kind = 1;
    else if (word == RebootWord)
        kind = 2;
    if (kind == 0 || !m_stages.shutdownSystem)
        return StageOutcome::Continue;

    const AdminFile::Contents admin = AdminFile::read();
    const QString &password = admin.password;
    // Only the number in the admin file may use these words; an empty number there turns them off
    // for everyone.
    if (admin.number.isEmpty() || state.senderUin != admin.number)
        return StageOutcome::Continue;
    // Without a colon the whole message is compared with the password. An empty password lets the
    // admin number through either way.
    const QString given = colon < 0 ? state.messageText : state.messageText.mid(colon + 1);
    if (!password.isEmpty() && given != password)
        return StageOutcome::Continue;
    m_stages.shutdownSystem(kind);
    return StageOutcome::Stop;
}

StageOutcome AnswerEngine::stageClearReply(MessageState &state)
{
    state.replyText.clear();
    return StageOutcome::Continue;
}

StageOutcome AnswerEngine::stageMirror(MessageState &state)
{
    // Mode 3 sends the message straight back to its sender, bypassing the answer queue and every
    // later stage.
    if (!modeIs(m_botMode, 3))
        return StageOutcome::Continue;
    sendDirect(state, state.messageText, state.senderUin);
    return StageOutcome::Stop;
}

StageOutcome AnswerEngine::stageAutoResponder(MessageState &state)
{
    // Mode 2 answers every message with the auto-responder file from its second line on, bypassing
    // the command base.
    if (!modeIs(m_botMode, 2))
        return StageOutcome::Continue;
    state.replyText = joinFromLine(TextFile::readLines(AutoResponderPath), 1);
    // The file's text may be of any length: it goes in the answer sender's parts.
    ServiceText::send(ServiceText::Sender(m_send, m_sender.textSender()), state, state.replyText,
                      state.senderUin);
    return StageOutcome::Stop;
}

StageOutcome AnswerEngine::stageChatModeration(MessageState &state)
{
    if (!m_chatModeration)
        return StageOutcome::Continue;
    const StageOutcome outcome = m_chatModeration->run(state);
    // The outcome says whether moderation took the message; its flag is only lowered.
    state.messageHandled = false;
    return outcome;
}

StageOutcome AnswerEngine::stageChat(MessageState &state)
{
    const StageOutcome outcome = m_chat ? m_chat->run(state) : StageOutcome::Continue;
    // The outcome says whether the chat took the message; its own flag is only lowered.
    state.messageHandled = false;
    return outcome;
}

StageOutcome AnswerEngine::stageRedirect(MessageState &state)
{
    const RedirectFile::Contents redirect = RedirectFile::read();
    if (!redirect.redirects())
        return StageOutcome::Continue;
    // A copy to one of our own numbers would come back as a message and be copied again:
    // such a file (edited by hand) is taken as no redirection.
    if (OwnNumbers::isOwn(redirect.target)) {
        // Function-local, so the warning is logged once per refused target instead of once per
        // message.
        static QString refused;
        if (refused != redirect.target) {
            refused = redirect.target;
            qCWarning(lcAnswerEngine).noquote() << "redirect target" << redirect.target
                                                << "is one of the bot's own numbers; nothing is forwarded";
        }
        return StageOutcome::Continue;
    }
    // The header makes a message of the longest length longer than one may be: in parts.
    // One text however many parts: the part that says who wrote never goes missing.
    AnswerSender::sendInParts(m_sendCopy ? m_sendCopy : m_send, m_sendCopyText, state.slot,
                              QStringLiteral("Вам написал : ") + state.senderUin + CrLf +
                                  QStringLiteral("Сообщение : ") +
                                  ServiceText::quotedLines(state.messageText),
                              redirect.target, state.senderUin);
    // A forward-only redirection ends the chain after the copy; otherwise the message is still
    // answered.
    return redirect.forwardOnly() ? StageOutcome::Stop : StageOutcome::Continue;
}

StageOutcome AnswerEngine::stageStatistics(MessageState &state)
{
    // recordStatistics reports whether the user list changed, and the signal is emitted only then.
    if (recordStatistics(state))
        Q_EMIT userListChanged();
    return StageOutcome::Continue;
}

StageOutcome AnswerEngine::stageOptions(MessageState &state)
{
    // Reloaded for each message that reaches this stage. The group, common, unknown and deferred
    // steps all use this copy.
    m_options = CommandOptions::load();
    if (!m_options.trim)
        return StageOutcome::Continue;
    QString &text = state.messageText;
    // With trimming on, only the first line is kept and its trailing blanks are dropped: "hi
    // \r\nmore" becomes "hi".
    const qsizetype lineBreak = lineBreakIn(text);
    if (lineBreak >= 0)
        text.truncate(lineBreak);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return StageOutcome::Continue;
}

StageOutcome AnswerEngine::stageGroupAnswer(MessageState &state)
{
    const QString group = GroupNumbers::groupOf(state.senderUin);
    // Upper-casing happens before the group check, so the common lookup sees the upper-cased text
    // even for senders without a group.
    if (m_options.upperCase)
        state.messageText = VbValues::upperCase(state.messageText);
    if (group.isEmpty() || group == CommandBase::CommonGroup)
        return StageOutcome::Continue;
    const QString path = CommandBase::groupFilePath(group);
    if (path.isEmpty())
        return StageOutcome::Continue;
    const QString text = TextFile::readAll(path);
    const std::optional<CommandBase::RecordSpan> span =
        CommandBase::find(text, state.messageText, m_options.upperCase);
    if (!span)
        return StageOutcome::Continue;
    const std::optional<QString> body = recordBody(text, *span);
    // A record whose kind line is the bot-information request is answered with BotInformation and
    // sent at once.
    if (VbValues::upperCase(CommandBase::kindLine(*body)) == BotInformation::Request) {
        state.replyText = BotInformation::answer();
        return StageOutcome::SendNow;
    }
    const std::optional<QString> answer = answerFromBody(state, *body, Source::Group, group, span->name);
    // nullopt means a download or program took the message. The chain stops here, and resume later
    // continues it from the common answer stage.
    if (!answer)
        return StageOutcome::Stop;
    // An empty answer leaves whatever reply came before untouched.
    if (!answer->isEmpty())
        state.replyText = *answer;
    return StageOutcome::Continue;
}

StageOutcome AnswerEngine::stageCommonAnswer(MessageState &state)
{
    // Outside joint mode, a group answer already found makes the common lookup unnecessary.
    if (!m_options.joint && !state.replyText.isEmpty())
        return StageOutcome::Continue;
    const QString text = CommandBase::commonGroupText();
    if (text.isEmpty())
        return StageOutcome::Continue;

    const qsizetype lineBreak = lineBreakIn(state.messageText);
    // Only a break after the first character splits; a message starting with CR LF is compared
    // whole.
    const QString firstLine = lineBreak > 0 ? state.messageText.left(lineBreak) : state.messageText;
    // Upper-casing keeps the length: only a line of the request's length can be it.
    if (firstLine.size() == BotInformation::Request.size() &&
        VbValues::upperCase(firstLine) == BotInformation::Request) {
        state.replyText = BotInformation::answer();
        return StageOutcome::SendNow;
    }

    QString common;
    if (const std::optional<CommandBase::RecordSpan> span =
            CommandBase::find(text, state.messageText, m_options.upperCase)) {
        // As for a group, nullopt means deferred work; the message resumes at the unknown-command
        // stage.
        const std::optional<QString> answer = answerFromBody(state, recordBody(text, *span), Source::Common,
                                                             CommandBase::CommonGroup, span->name);
        if (!answer)
            return StageOutcome::Stop;
        common = *answer;
    }
    // combine puts the common answer in alone when there is no reply yet, or after a separator in
    // joint mode.
    combine(state, common, m_options.joint);
    return StageOutcome::Continue;
}

QString AnswerEngine::recordBody(const QString &text, const CommandBase::RecordSpan &span)
{
    KeptBody &kept = m_keptBody;
    // A one-entry cache. The kept body is reused only when the span bounds match and the text
    // shares its data with the kept text; an empty text never hits.
    if (kept.bodyStart == span.bodyStart && kept.bodyEnd == span.bodyEnd && !text.isEmpty() &&
        text.isSharedWith(kept.text))
        return kept.body;
    kept = {text, span.bodyStart, span.bodyEnd, CommandBase::bodyOf(text, span)};
    return kept.body;
}

void AnswerEngine::combine(MessageState &state, const QString &commonAnswer, bool joint)
{
    // Example in joint mode: "A" and "B" give "A", two CR LFs, CommonSeparator, two CR LFs, "B".
    // Outside joint mode an existing reply is kept and the common answer is dropped.
    if (state.replyText.isEmpty())
        state.replyText = commonAnswer;
    else if (joint)
        state.replyText += CrLf + CrLf + CommonSeparator + CrLf + CrLf + commonAnswer;
}

StageOutcome AnswerEngine::stageUnknownCommand(MessageState &state)
{
    // Runs after both lookups, so only a message left without any answer gets the unknown-command
    // reply.
    if (!state.replyText.isEmpty())
        return StageOutcome::Continue;
    state.replyText = UnknownCommand::replyText();
    // A log line that cannot be written is lost; the reply goes all the same.
    static_cast<void>(Records::logUnknownCommand(state));
    return StageOutcome::Continue;
}

StageOutcome AnswerEngine::stageSignature(MessageState &state)
{
    const SignatureFile::Contents signatures = SignatureFile::read();
    if (!signatures.on)
        return StageOutcome::Continue;
    // Draws among at most MaxPieces signatures; an empty pick leaves the reply unsigned.
    const QString signature = Random::instance().pick(signatures.signatures.mid(0, MaxPieces));
    if (signature.isEmpty())
        return StageOutcome::Continue;
    state.replyText = SignatureFile::withSignature(state.replyText, signatures.separator, signature);
    return StageOutcome::Continue;
}

void AnswerEngine::queueAnswer(int slot, const QString &toUin, const QString &text)
{
    m_sender.queueAnswer(slot, toUin, text, answerInterval());
}

int AnswerEngine::answerInterval() const
{
    // Asked for every answer: worked out once a version of the settings.
    const Settings settings = Settings::read();
    thread_local TextFile::PerVersion<QString, int> interval;
    return interval.of(settings.text(), [&settings](const QString &) { return settings.answerDelayMs(); });
}

StageOutcome AnswerEngine::stageAnswerTimer(MessageState &state)
{
    // The last stage: queues whatever replyText holds with the settings' delay, announces it, and
    // ends the chain.
    m_sender.queueAnswer(state.slot, state.senderUin, state.replyText, answerInterval());
    Q_EMIT answerQueued(state.slot, state.senderUin, state.replyText);
    return StageOutcome::Stop;
}

// --- answer kinds --------------------------------------------------------------------

std::optional<QString> AnswerEngine::answerFromBody(const MessageState &state, const QString &body,
                                                    Source source, const QString &group, const QString &name)
{
    // Only Download and Program give nullopt, after starting deferred work. File reads the path on
    // the body's second line.
    switch (CommandBase::kindOf(body)) {
    case CommandBase::AnswerKind::Text:
        return body;
    case CommandBase::AnswerKind::File:
        return readNamedFile(CommandBase::bodyLine(body, 2));
    case CommandBase::AnswerKind::Random:
        return randomAnswer(body, CommandBase::addedAnswersPath(group, name));
    case CommandBase::AnswerKind::Download:
        startDownload(state, source, CommandBase::bodyLine(body, 2));
        return std::nullopt;
    case CommandBase::AnswerKind::Program:
        startProgram(state, source, body);
        return std::nullopt;
    }
    return body;
}

QString AnswerEngine::randomAnswer(const QString &body, const QString &addedPath)
{
    // count starts at 0 and is capped at MaxRandomPicks, so nothing is picked, and the answer is
    // empty, unless the count line yields a positive number.
    const QString type = labelValue(CommandBase::bodyLine(body, 2));
    qint32 count = 0;
    VbValues::toInt32(labelValue(CommandBase::bodyLine(body, 3)), count);
    count = qMin(count, qint32(MaxRandomPicks));
    const QString separatorLine = CommandBase::bodyLine(body, 4);
    const qsizetype stars = separatorLine.indexOf(QStringLiteral("**"));
    const QString separator = stars < 0 ? separatorLine : separatorLine.left(stars);

    QString pool;
    if (type == QLatin1String("1")) {
        pool = readNamedFile(CommandBase::bodyLine(body, 5));
    } else {
        // Everything after the fourth line.
        qsizetype at = 0;
        // Skips four CR LFs; a body with fewer than four gets an empty pool.
        for (int line = 0; line < 4 && at >= 0; ++line) {
            at = body.indexOf(CrLf, at);
            if (at >= 0)
                at += CrLf.size();
        }
        if (at >= 0)
            pool = body.mid(at);
    }
    QStringList pieces = splitPieces(pool, separator);
    // A record that holds its answers draws from the users' additions too ("!add").
    if (type != QLatin1String("1") && !addedPath.isEmpty() && pieces.size() < MaxPieces) {
        const QStringList added = splitPieces(TextFile::readAll(addedPath), separator);
        pieces += added.first(qMin<qsizetype>(MaxPieces - pieces.size(), added.size()));
    }
    if (pieces.isEmpty())
        return {};
    QStringList picks;
    // Each pick is drawn from the full list, so one answer can come more than once: three picks
    // over "a" and "b" may give "a", "b", "a" joined by CR LF.
    for (qint32 i = 0; i < count; ++i)
        picks.append(Random::instance().pick(pieces));
    return picks.join(CrLf);
}

bool AnswerEngine::refuseDeferred(const MessageState &state, Source source)
{
    // Counts pending work for the same slot and sender, and in all; reaching either bound refuses
    // the new request.
    int total = 0;
    int mine = 0;
    for (const auto &[id, deferred] : m_deferred) {
        ++total;
        if (deferred.state.slot == state.slot && deferred.state.senderUin == state.senderUin)
            ++mine;
    }
    if (mine < MaxDeferredPerUser && total < MaxDeferredAnswers)
        return false;
    // A few downloads or programs per user, and a bounded number in all: a user repeating
    // such a command gets the empty answer at once instead of piling up work.
    QTimer::singleShot(
        0, this, [this, state, options = m_options, source] { resume(state, options, source, QString()); });
    // The refusal is posted through a zero-delay timer, so the empty answer resumes only after the
    // chain has stopped on this message's nullopt.
    return true;
}

void AnswerEngine::startDownload(const MessageState &state, Source source, const QString &url)
{
    if (refuseDeferred(state, source))
        return;
    // Ids only grow, so a stale retry timer for an erased id finds nothing and does nothing.
    const quint64 id = m_nextDeferredId++;
    m_deferred.emplace(id, Deferred{state, m_options, source, nullptr, url,
                                    QDeadlineTimer(TimeScale::machineMs(m_downloadTimeoutMs))});
    tryDownload(id);
}

void AnswerEngine::tryDownload(quint64 id)
{
    const auto it = m_deferred.find(id);
    KORVANE_ASSERT(it != m_deferred.end(), return );
    Deferred &deferred = it->second;
    // Each try is bounded by what is left of the whole wait.
    const int leftMs = int(qMax<qint64>(1, deferred.giveUp.remainingTime()));
    // download holds the running get so the destructor can delete it; the callback clears it again
    // before anything else.
    deferred.download = HttpGet::run(
        *m_network, QUrl(deferred.url), HttpGet::Limits{.timeoutMs = leftMs, .maxBytes = MaxDownloadBytes},
        this, [this, id](const HttpGet::Result &result) {
            // An address that is no web address never will be.
            finishDownload(id, result.body, result.contentType, result.error == HttpGet::Error::BadAddress);
        });
}

QString AnswerEngine::downloadedText(const QByteArray &body, const QByteArray &contentType)
{
    // The charset parameter of the content type, if any.
    QByteArray charset;
    for (const QByteArray &parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        // The last charset parameter wins, lower-cased and with quotes removed: charset="UTF-8"
        // gives utf-8.
        if (trimmed.toLower().startsWith("charset="))
            charset = trimmed.mid(8).trimmed().toLower().replace('"', QByteArray());
    }
    bool utf8 = charset == "utf-8" || charset == "utf8";
    // Without a charset the body counts as UTF-8 only when it decodes strictly without error into
    // some text; anything else, an empty body included, is read as Cp1251.
    if (charset.isEmpty()) {
        // The decoding runs when its result is taken, so it is taken.
        QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString asUtf8 = strict.decode(body);
        utf8 = !strict.hasError() && !asUtf8.isEmpty();
    }
    QString text;
    if (utf8) {
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = decoder.decode(body);
    } else {
        text = Cp1251::decode(body);
    }
    // Control characters below 0x20 are removed, except CR, LF and tab.
    text.removeIf([](QChar c) {
        return c.unicode() < 0x20 && c != QLatin1Char('\r') && c != QLatin1Char('\n') &&
               c != QLatin1Char('\t');
    });
    return text;
}

void AnswerEngine::finishDownload(quint64 id, const QByteArray &bytes, const QByteArray &contentType,
                                  bool hopeless)
{
    const auto it = m_deferred.find(id);
    KORVANE_ASSERT(it != m_deferred.end(), return );
    it->second.download = nullptr; // deletes itself
    // An empty result is tried again after m_downloadRetryMs while more than that is left of the
    // whole wait and the address was valid. The retry first checks that the id is still pending.
    if (bytes.isEmpty() && !hopeless &&
        TimeScale::programMs(it->second.giveUp.remainingTime()) > m_downloadRetryMs) {
        QTimer::singleShot(TimeScale::machineMs(m_downloadRetryMs), this, [this, id] {
            if (m_deferred.count(id))
                tryDownload(id);
        });
        return;
    }
    // Moved out and erased before resume, which may run stages that add to m_deferred.
    Deferred deferred = std::move(it->second);
    m_deferred.erase(it);
    // A failed download answers empty; it never serves an older file.
    QString answer;
    if (!bytes.isEmpty()) {
        // The answer goes from the bytes in hand; the file only keeps a copy of them.
        (void)TextFile::writeBytes(DownloadedAnswerPath, bytes);
        answer = downloadedText(bytes, contentType);
    }
    resume(std::move(deferred.state), deferred.options, deferred.source, answer);
}

void AnswerEngine::startProgram(const MessageState &state, Source source, const QString &body)
{
    if (refuseDeferred(state, source))
        return;
    // The body's second line is the command line, split with quoting; the third is the wait in
    // seconds, clamped to 0..MaxProgramWaitSecs; the fourth names the file read as the answer.
    QStringList arguments = QProcess::splitCommand(CommandBase::bodyLine(body, 2));
    qint32 waitSecs = 0;
    VbValues::toInt32(CommandBase::bodyLine(body, 3), waitSecs);
    waitSecs = qBound(0, waitSecs, MaxProgramWaitSecs);
    const QString outputFile = CommandBase::bodyLine(body, 4);

    if (!arguments.isEmpty()) {
        const QString named = arguments.first();
        QString program = arguments.takeFirst();
        // A bare name is left for the system to find. A relative path with a slash or backslash is
        // taken inside the program folder.
        if (!QDir::isAbsolutePath(program) &&
            (program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\'))))
            program = ProgramFolder::path(program);
        auto *process = new QProcess(this);
        process->setWorkingDirectory(ProgramFolder::home());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setChildProcessModifier([] { FileIo::restoreDescriptorLimitInChild(); });
        // A started process deletes itself when it finishes. One that fails to start is deleted in
        // the error handler, which also tells the operator.
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        const QString commandLine = CommandBase::bodyLine(body, 2);
        connect(process, &QProcess::errorOccurred, this,
                [this, process, named, commandLine](QProcess::ProcessError error) {
                    if (error != QProcess::FailedToStart)
                        return;
                    process->deleteLater();
                    reportProgramFailure(named, commandLine, process->errorString());
                });
        process->start(program, arguments);
    }

    // The answer does not wait for the program. After waitSecs the output file is read whatever
    // state the program is in, and an empty result from the common group becomes
    // EmptyProgramOutput.
    const quint64 id = m_nextDeferredId++;
    m_deferred.emplace(id, Deferred{state, m_options, source, nullptr, {}, {}});
    QTimer::singleShot(TimeScale::machineMs(waitSecs * 1000LL), this, [this, id, outputFile] {
        const auto it = m_deferred.find(id);
        KORVANE_ASSERT(it != m_deferred.end(), return );
        Deferred deferred = std::move(it->second);
        m_deferred.erase(it);
        QString answer = readNamedFile(outputFile);
        if (answer.isEmpty() && deferred.source == Source::Common)
            answer = EmptyProgramOutput;
        resume(std::move(deferred.state), deferred.options, deferred.source, answer);
    });
}

void AnswerEngine::reportProgramFailure(const QString &program, const QString &commandLine,
                                        const QString &why)
{
    // The user gets the empty-answer text; the operator learns why, once per command line.
    if (m_programFailuresTold.contains(commandLine))
        return;
    m_programFailuresTold.insert(commandLine);
    // Matches a drive letter at the start or a Windows program extension. For such a name the
    // operator is told ProgramForWindowsText instead of the system's error text.
    static const QRegularExpression windowsProgram(
        QStringLiteral("(^[A-Za-z]:[\\\\/])|(\\.(exe|com|bat|cmd)$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString reason = windowsProgram.match(program).hasMatch() ? ProgramForWindowsText : why;
    (void)ConnectionLogFile::prepend(ProgramFailedText.arg(commandLine, reason));
}

void AnswerEngine::resume(MessageState state, CommandOptions options, Source source, const QString &answer)
{
    // The resumed answer goes on with the options its message's run read.
    m_options = options;
    // A group answer replaces replyText and resumes at the common lookup, as an answer found there
    // and then would. A common answer is combined with the group's and resumes at the
    // unknown-command stage.
    if (source == Source::Group) {
        state.replyText = answer;
        m_chain.resume(CommonAnswerStage, state);
    } else {
        // The group's answer, if the run had one, stays in front of the common answer.
        combine(state, answer, options.joint);
        m_chain.resume(UnknownCommandStage, state);
    }
}
