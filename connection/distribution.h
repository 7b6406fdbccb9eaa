#pragma once

#include "core/namedtimer.h"
#include "pipeline/messagestage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Spreads the users over the secondary bots: the main bot hands each new user to a
// signed-on secondary bot with room, a secondary bot refers strangers back to the main
// bot, and users silent for 20 minutes are released again.
//
// Files: the distribution list (the bots and their counts), the assignment list
// "slot number" and the activity list "number date time".
//
// As the intake's stage it stops a message it answered itself.
class BotDistribution final : public MessageStage
{
public:
    static inline const QString AssignmentFile = QStringLiteral("\\Настройки\\Распределение_online.txt");
    static inline const QString ActivityFile = QStringLiteral("\\Настройки\\Таймер_активности.txt");
    static constexpr int UsersPerBot = 10;
    static constexpr int IdleMinutes = 20;
    static inline const QString ReleaseTimerName = QStringLiteral("timer_chat");
    static constexpr int ReleaseTimerMs = 60000;

    static inline const QString ReferralText = QStringLiteral(
        "Чтобы узнать какой номер свободен и не виснет, пошлите любой сообщение, на этот номер.");
    static inline const QString YourBotText =
        QStringLiteral("Вам предоставлен этот бот, пишите свои сообщения сюда.");
    static inline const QString AssignedText =
        QStringLiteral("Вам выделен бот, сейчас он добавиться к Вам. Отправляйте сообщения на него.");
    static inline const QString AllBusyText =
        QStringLiteral("Сейчас все боты заняты, обратитесь к боту попозже.");
    // An assignment that could not be written: the user is told nothing he cannot use.
    static inline const QString NotAssignedText =
        QStringLiteral("Сейчас не удалось выделить Вам бота, напишите чуть позже.");

    using SendFunction = std::function<void(int slot, const QString &text, const QString &toUin)>;
    using SignedOnCheck = std::function<bool(int slot)>;

    BotDistribution(SendFunction send, SignedOnCheck isSignedOn);
    // A rewrite of the activity list still pending is written now, into the program
    // folder it was made for.
    ~BotDistribution();

    // The intake's stage, with state.slot the receiving bot. False when a fixed
    // reply has gone out and the message goes no further; true when it goes on to the
    // engine (the sender's activity has been refreshed).
    bool distribute(MessageState &state);
    StageOutcome run(MessageState &state) override
    {
        return distribute(state) ? StageOutcome::Continue : StageOutcome::Stop;
    }

    // The release timer's tick: users idle for 20 minutes lose their bot.
    void releaseIdle();
    // "timer_chat", off until a secondary bot signs on; its owner attaches releaseIdle.
    NamedTimer &releaseTimer() { return m_releaseTimer; }

    // The slot the user is assigned to, 0 when none. A line whose slot is no bot of the
    // distribution list is no assignment (it is reported once).
    static int assignedSlot(const QString &uin);

    // The start-up's check: every bot's count is the number of its assignment lines. A
    // count that disagrees (a write that failed half-way in an earlier run) is set from
    // the lines and reported once. Returns how many counts were corrected.
    static int reconcileCounts();

    // A line of the assignment list.
    struct Assignment
    {
        int slot = 0;
        QString uin;
    };
    // The assignment list in file order. A line that is not "slot number" is skipped and
    // reported once (TextFile::reportBadLine()).
    static QList<Assignment> assignments();

private:
    void refreshActivity(const QString &uin, const QDateTime &at);
    // A new user's activity line, appended; false when the disk refused it.
    bool appendActivity(const QString &uin, const QDateTime &at);
    void release(const QString &uin);
    // Takes the user off the slot: its assignment line, one from its count, his activity line.
    void unassign(int slot, const QString &uin);

    SendFunction m_send;
    SignedOnCheck m_isSignedOn;
    NamedTimer m_releaseTimer{ReleaseTimerName, ReleaseTimerMs};
    // The activity list in memory, indexed by number, with the refreshes its rewrite
    // still waits for (the storage layer's next batch): every message refreshes it, so
    // it is neither scanned nor rewritten per message.
    struct ActivityList;
    std::shared_ptr<ActivityList> m_activity;
};
