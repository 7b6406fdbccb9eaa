#pragma once

#include "engine/answerengine.h"
#include "engine/feedqueue.h"
#include "engine/webcommon.h"
#include "files/subbotswitch.h"
#include "pipeline/messagestage.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <optional>

// "!погода <town>": the town's code from the city database, the forecast feed for it,
// four blocks (one per part of the day) sent back to the user and slot that asked, when
// the feed has arrived, through the answer timer like every answer (a long one in parts).
// Only the feed's first four items are read: the answer is built from them, however long
// the feed. A user has one load under way at most (FeedQueue).
class WeatherBot : public QObject, public MessageStage
{
    Q_OBJECT
public:
    static inline const QString &SwitchPath = SubBotSwitch::WeatherPath;
    static inline const QString CityDatabasePath = QStringLiteral("\\погода.txt");
    static inline const QString Keyword = QStringLiteral("!ПОГОДА");
    static inline const QString OffText = QStringLiteral("Погодный бот - отключен.");
    static inline const QString NoTownText = QStringLiteral("Вы не ввели название города");
    static inline const QString TownNotFoundText = QStringLiteral("Населённый пункт не найден в БД.");
    static inline const QString UnavailableText =
        QStringLiteral("Погодный бот недоступен: адрес сервера погоды не настроен.");
    static inline const QString FailedText =
        QStringLiteral("Не удалось получить прогноз погоды. Попробуйте позже.");
    // To a user whose earlier requests fill his place in the queue.
    static inline const QString BusyText =
        QStringLiteral("Погодный бот ещё ищет прогноз по вашим прошлым запросам. Дождитесь ответа.");
    static constexpr int CodeLength = 5;
    static constexpr int Blocks = 4;
    // No value of a forecast is longer; a feed's longer field is cut to this.
    static constexpr int MaxFieldLength = 200;

    // context must outlive the bot.
    WeatherBot(const WebContext &context, QObject *parent = nullptr);

    // The pipeline stage: Stop for a weather request (answered now or when the feed
    // arrives), Continue for any other message.
    StageOutcome handleWeatherRequest(MessageState &state);
    // As the engine's stage.
    StageOutcome run(MessageState &state) override { return handleWeatherRequest(state); }

    // The first word, upper-cased, is the keyword.
    static bool isRequest(const QString &messageText);
    // The code of town in the city database text; nullopt when it is not there.
    static std::optional<QString> townCode(const QString &database, const QString &town);
    // The answer cut out of the first Blocks items; nullopt when they are too few or do
    // not have the forecast layout. Items after them are not looked at.
    static std::optional<QString> buildReply(const QList<RssItem> &items, const QDate &today);
    // The answer from a feed's bytes: its first Blocks items are parsed, nothing more.
    static std::optional<QString> buildReply(const QByteArray &feed, const QDate &today);

    // Feed loads under way (one at most per user).
    int pendingLoads() const { return m_loads ? m_loads->loading() : 0; }
    // Requests waiting for them.
    int waitingRequests() const { return m_loads ? m_loads->waiting() : 0; }
    // Feeds read on a worker so far.
    int feedsParsed() const { return m_parses ? m_parses->parsesRun() : 0; }

private:
    void reply(const MessageState &asker, const QString &text);

    const WebContext &m_context;
    FeedQueue *m_loads = nullptr;
    FeedParses *m_parses = nullptr;
};
