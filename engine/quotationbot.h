#pragma once

#include "engine/answerengine.h"
#include "engine/feedqueue.h"
#include "engine/webcommon.h"
#include "files/subbotswitch.h"
#include "pipeline/messagestage.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Random;

// "!bash [count]" or "!баш [count]": a few quotations picked at random from the
// quotation feed, handed to the answer timer for the user and slot that asked when
// the feed has arrived. The feed is parsed once per load and only as far as the random
// rule goes for the requests it serves; a user has one load under way at most (FeedQueue).
class QuotationBot : public QObject, public MessageStage
{
    Q_OBJECT
public:
    static inline const QString &SwitchPath = SubBotSwitch::QuotationPath;
    static inline const QString OffText = QStringLiteral("BASH бот - отключен.");
    static inline const QString UnavailableText =
        QStringLiteral("BASH бот недоступен: адрес сервера цитат не настроен.");
    static inline const QString FailedText = QStringLiteral("Не удалось получить цитаты. Попробуйте позже.");
    static inline const QString NoneChosenText =
        QStringLiteral("Сейчас нет подходящих цитат. Попробуйте ещё раз.");
    // To a user whose earlier requests fill his place in the queue.
    static inline const QString BusyText =
        QStringLiteral("BASH бот ещё ищет цитаты по вашим прошлым запросам. Дождитесь ответа.");
    static constexpr int DefaultCount = 5;
    static constexpr int MaxCount = 50;

    // context must outlive the bot.
    QuotationBot(const WebContext &context, QObject *parent = nullptr);

    // The pipeline stage: Stop for a quotation request, Continue for any other message.
    StageOutcome handleQuotationRequest(MessageState &state);
    // As the engine's stage.
    StageOutcome run(MessageState &state) override { return handleQuotationRequest(state); }

    // The count text of a request ("" when it has none); nullopt for any other message.
    static std::optional<QString> countText(const QString &messageText);
    // How many quotations a count text asks for: a positive number, at most MaxCount;
    // DefaultCount for anything else.
    static int limitOf(const QString &countText);
    // The quotations the random rule picks from the items, at most limit of them.
    static QString choose(const QList<RssItem> &items, int limit, Random &random);
    // The same from a feed, reading its items only as far as the rule goes.
    static QString choose(RssFeed &feed, int limit, Random &random);

    // Feed loads under way (one at most per user).
    int pendingLoads() const { return m_loads ? m_loads->loading() : 0; }
    // Requests waiting for them.
    int waitingRequests() const { return m_loads ? m_loads->waiting() : 0; }
    // Feeds read on a worker so far.
    int feedsParsed() const { return m_parses ? m_parses->parsesRun() : 0; }

private:
    // The rule over the items itemAt gives in order (nullptr after the last).
    static QString chooseFrom(const std::function<const RssItem *(qsizetype)> &itemAt, int limit,
                              Random &random);
    void answer(bool ok, const QByteArray &body, const QList<FeedQueue::Request> &requests);
    void send(const MessageState &asker, const QString &text);
    void queue(const MessageState &asker, const QString &text);

    const WebContext &m_context;
    FeedQueue *m_loads = nullptr;
    FeedParses *m_parses = nullptr;
};
