#pragma once

#include "commands/commandbase.h"
#include "commands/commandsettings.h"
#include "engine/answersender.h"
#include "pipeline/messagestage.h"
#include "pipeline/stagechain.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class NamedTimer;
class HttpGet;
class QNetworkAccessManager;

// Stages whose features live elsewhere, each a MessageStage its owner keeps alive (the
// built-in services, the web sub-bots, the chat). An empty place takes nothing: the
// message goes on.
struct EngineStages
{
    // 1 power off, 2 reboot; called only for the administrator's authorised command.
    std::function<void(int kind)> shutdownSystem;
    MessageStage *addAnswerVariant = nullptr; // "!add"
    MessageStage *checkAntiSpam = nullptr;
    MessageStage *handleVote = nullptr;
    MessageStage *handleWeatherRequest = nullptr;
    MessageStage *handleQuotationRequest = nullptr; // SendNow with the quotations in replyText
    MessageStage *handleCurrencyRequest = nullptr;
    MessageStage *handleAdminContact = nullptr;
    MessageStage *handleNotepad = nullptr;
    // Stop when the chat took the message (the chat's messageHandled is lowered after it,
    // and is no report of its own); may leave an answer in replyText. A chat that lends
    // its stages "chat moderation" and "chat" (chain()) stands in the chain as them.
    MessageStage *handleChatMessage = nullptr;
    MessageStage *playEventSound = nullptr;
    MessageStage *showMessagePopup = nullptr;
};

// The answer engine: turns one incoming message into an answer, stage by stage, over the
// message's own MessageState. Answers go to the AnswerSender (Timer1); direct replies
// and forwards go out through the send function at once. As a stage it is the intake's
// last: it lends the intake's chain its own stages (chain()), so the whole road is one
// list, and the message ends there.
class AnswerEngine : public QObject, public MessageStage
{
    Q_OBJECT
public:
    // An empty or failed download is tried again every DownloadRetryMs until
    // DownloadTimeoutMs after the message; then the empty answer goes. An address that
    // is no http or https address is never fetched: the empty answer goes at once.
    static constexpr int DownloadTimeoutMs = 20000;
    static constexpr int DownloadRetryMs = 1000;
    static constexpr qint64 MaxDownloadBytes = 4 * 1024 * 1024;
    // Downloads and programs under way at once, for one user and for all together.
    static constexpr int MaxDeferredPerUser = 3;
    static constexpr int MaxDeferredAnswers = 16;
    static constexpr int MaxProgramWaitSecs = 3600;
    static constexpr int MaxRandomPicks = 10000;
    static inline const QString CommonSeparator = QStringLiteral("---Ответ из общей группы---");
    static inline const QString EmptyProgramOutput =
        QStringLiteral("Файл с ответом либо пуст, либо его нет. Обратитесь к админстратору.");
    static inline const QString DownloadedAnswerPath = QStringLiteral("\\otv.txt");
    // The connection log's line for a program answer that did not start: %1 the command
    // line, %2 why.
    static inline const QString ProgramFailedText =
        QStringLiteral("Программа ответа не запустилась: %1 (%2).");
    static inline const QString ProgramForWindowsText = QStringLiteral("это программа Windows");
    // The text of a downloaded answer: UTF-8 when its content type says so, or when it
    // names no charset and the body is valid UTF-8; Windows-1251 otherwise. Control
    // characters other than CR, LF and tab are dropped: they are no text to send.
    static QString downloadedText(const QByteArray &body, const QByteArray &contentType);

    // answerTimer is the answer timer "Timer1" (not owned; must outlive the engine).
    AnswerEngine(NamedTimer &answerTimer, SendFunction send, QObject *parent = nullptr);
    ~AnswerEngine() override;

    void setStages(const EngineStages &stages);
    // Copies of users' messages for somebody else (the redirect) wait behind the replies;
    // unset, they go the way of the replies.
    void setCopySender(SendFunction send) { m_sendCopy = std::move(send); }
    // A copy goes through textSend as one text, whole or not at all, caused by the sender.
    void setCopyTextSender(TextSendFunction textSend) { m_sendCopyText = std::move(textSend); }
    // "3" mirror, "2" auto-responder, anything else commands.
    void setBotMode(const QString &mode) { m_botMode = mode; }
    QString botMode() const { return m_botMode; }
    void setDownloadTimeout(int ms) { m_downloadTimeoutMs = ms; }
    void setDownloadRetryInterval(int ms) { m_downloadRetryMs = ms; }

    // Runs the pipeline on the message. senderUin and messageText must be set. The bans
    // are checked before, by the intake (addEngineStages), ahead of the
    // distribution and the message log.
    void processMessage(MessageState &state) { m_chain.run(state); }
    StageOutcome run(MessageState &state) override
    {
        processMessage(state);
        return StageOutcome::Stop;
    }
    const StageChain *chain() const override { return &m_chain; }

    // Hands a text to the answer timer for the user and slot that asked, with the
    // answer delay the operator set (for answers that arrive later, such as feeds).
    void queueAnswer(int slot, const QString &toUin, const QString &text);
    AnswerSender &answerSender() { return m_sender; }
    // Download and program answers still being made.
    int pendingDeferred() const { return int(m_deferred.size()); }

Q_SIGNALS:
    // An answer went to the answer timer's queue.
    void answerQueued(int slot, const QString &toUin, const QString &text);
    // A new number went into "\Статистика\Пользователи.txt"; an open user list refreshes.
    void userListChanged();

private:
    using StageFn = StageOutcome (AnswerEngine::*)(MessageState &);
    // One row of the engine's part of the chain: its own step, or a place of EngineStages.
    struct StageRow
    {
        std::string_view name;
        StageFn fn = nullptr;
        MessageStage *EngineStages::*place = nullptr;
    };
    class Step;
    enum class Source { Group, Common };
    struct Deferred
    {
        MessageState state;
        // The options of the message's own run; the resumed answer follows them.
        CommandOptions options;
        Source source = Source::Group;
        HttpGet *download = nullptr; // the try under way
        QString url;
        QDeadlineTimer giveUp;
    };

    StageOutcome runPlace(MessageStage *EngineStages::*place, MessageState &state);

    StageOutcome stagePowerCommands(MessageState &state);
    StageOutcome stageClearReply(MessageState &state);
    StageOutcome stageMirror(MessageState &state);
    StageOutcome stageAutoResponder(MessageState &state);
    StageOutcome stageChatModeration(MessageState &state);
    StageOutcome stageChat(MessageState &state);
    StageOutcome stageRedirect(MessageState &state);
    StageOutcome stageStatistics(MessageState &state);
    StageOutcome stageOptions(MessageState &state);
    StageOutcome stageGroupAnswer(MessageState &state);
    StageOutcome stageCommonAnswer(MessageState &state);
    StageOutcome stageUnknownCommand(MessageState &state);
    StageOutcome stageSignature(MessageState &state);
    StageOutcome stageAnswerTimer(MessageState &state);

    // The body of the record at span in a group's text: kept while the text is that very
    // version (the storage layer hands out one shared text while a file is unchanged), so
    // the same record asked again is not copied out again.
    QString recordBody(const QString &text, const CommandBase::RecordSpan &span);
    struct KeptBody
    {
        QString text; // held, so its buffer is not another text's while kept
        qsizetype bodyStart = -1;
        qsizetype bodyEnd = -1;
        QString body;
    };
    KeptBody m_keptBody;

    // The answer of a record body; nullopt when a deferred answer was started.
    // name: the record's own name; group: its group, whose users' additions to a random
    // answer join the record's answers.
    std::optional<QString> answerFromBody(const MessageState &state, const QString &body, Source source,
                                          const QString &group, const QString &name);
    QString randomAnswer(const QString &body, const QString &addedPath);
    // True (and the empty answer follows) when the user already waits for enough
    // deferred answers or too many are under way.
    bool refuseDeferred(const MessageState &state, Source source);
    void startDownload(const MessageState &state, Source source, const QString &url);
    void startProgram(const MessageState &state, Source source, const QString &body);
    void reportProgramFailure(const QString &program, const QString &commandLine, const QString &why);
    void resume(MessageState state, CommandOptions options, Source source, const QString &answer);
    void combine(MessageState &state, const QString &commonAnswer, bool joint);
    void tryDownload(quint64 id);
    void finishDownload(quint64 id, const QByteArray &bytes, const QByteArray &contentType, bool hopeless);

    int answerInterval() const;
    void sendDirect(const MessageState &state, const QString &txt, const QString &toUin);

    static const StageRow s_stages[];

    SendFunction m_send;
    SendFunction m_sendCopy;
    TextSendFunction m_sendCopyText;
    AnswerSender m_sender;
    EngineStages m_stages;
    // The chat's place as the chain's two stages; without stages of its own the chat is
    // all in the second.
    MessageStage *m_chatModeration = nullptr;
    MessageStage *m_chat = nullptr;
    std::vector<std::unique_ptr<Step>> m_steps;
    StageChain m_chain;
    // The command base options of the message under way: the options stage reads them,
    // a deferred answer brings back its message's before it resumes. One message runs
    // down the chain at a time.
    CommandOptions m_options;
    QString m_botMode;
    int m_downloadTimeoutMs = DownloadTimeoutMs;
    int m_downloadRetryMs = DownloadRetryMs;
    QNetworkAccessManager *m_network = nullptr;
    std::map<quint64, Deferred> m_deferred;
    quint64 m_nextDeferredId = 1;
    // Command lines whose program did not start, told once each.
    QSet<QString> m_programFailuresTold;
};
