// The chat's files as an operator or a killed run left them, read and rewritten by the
// chat and its moderation: the switch and options, registrations, members, rooms, room
// members, queues, ignore lists, invisibility, staff, obscenity lists, auto-messages,
// statistics, the chat log, the chat ban list and the warning file. A chat in a sound
// state gets one of them in the input's bytes, then members write chat lines and
// commands, and every timer of the chat ticks.
//
// Input: a byte choosing the file, its bytes with a 2-byte length before them, then
// messages to the end, each a byte choosing the sender, a byte choosing the command and
// its argument with a 1-byte length before it.

#include "chat/chatdelivery.h"
#include "fuzzsupport.h"
#include "setupwrite.h"

#include "chat/chatfilecommon.h"
#include "chat/chatignorefile.h"
#include "chat/chatinvisiblefile.h"
#include "chat/chatmembersfile.h"
#include "chat/chatoptionsfile.h"
#include "chat/chatrecords.h"
#include "chat/chatreference.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chatroommembersfile.h"
#include "chat/chatroomqueuefile.h"
#include "chat/chatroomsfile.h"
#include "chat/chatservice.h"
#include "chat/chatswitchfile.h"
#include "core/clock.h"
#include "core/cp1251.h"
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "files/chatbanlist.h"
#include "moderation/chatmoderation.h"
#include "moderation/warningfile.h"
#include "pipeline/messagestate.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

using Fuzz::require;

namespace {

// The one clock of the whole process: installed once at initialization, moved forward during a run
// and set back to Start after every input, so each input sees the same times.
FixedClock *g_clock = nullptr;
const QDateTime Start(QDate(2008, 3, 5), QTime(9, 5, 7));

// Administrator, member, stranger.
const QString Uins[] = {QStringLiteral("111111"), QStringLiteral("222222"), QStringLiteral("333333")};

// The files one input may replace, as file-system paths.
QStringList fuzzedFiles()
{
    // Each path goes through TextFile::filePath, so Fuzz::putFile writes the input's bytes where
    // the chat's readers look for them.
    QStringList paths;
    for (const QString &file : {
             ChatSwitch::FilePath,
             ChatOptions::FilePath,
             RegistrationList::FilePath,
             ChatMemberList::FilePath,
             RoomList::FilePath,
             RoomMembers::filePath(RoomNumber::Common),
             RoomMembers::filePath(QStringLiteral("1")),
             RoomQueue::filePath(RoomNumber::Common),
             RoomQueue::filePath(QStringLiteral("1")),
             IgnoreList::filePath(Uins[1]),
             InvisibleList::FilePath,
             ChatStaff::FilePath,
             ObscenityLists::WordsPath,
             ObscenityLists::ExceptionsPath,
             AutoMessages::FilePath,
             ChatStatistics::TotalsPath,
             ChatStatistics::dayPath(),
             ChatLog::FilePath,
             ChatBanList::FilePath,
             WarningFile::FilePath,
         })
        paths.append(TextFile::filePath(file));
    // The storage journal beside the chat log can be replaced as well, so a journal left half
    // written is among the inputs.
    paths.append(Storage::journalPath(TextFile::filePath(ChatLog::FilePath)));
    return paths;
}

// Commands of the chat and its moderation; the argument follows a blank.
const char *const Commands[] = {
    "",          "!chat",      "!ЧАТ",      "!рег",   "!НИК",    "!room",    "!inroom",
    "!спкомнат", "!СПИСОК",    "!ИСТОРИЯ",  "!игнор", "!уигнор", "!exit",    "!выход",
    "!ответ",    "!CRROOM",    "!DELROOM",  "!INVIZ", "!КИК",    "!БАН",     "!!БАН",
    "!УБАН",     "!НАЗНАЧИТЬ", "!SETGROUP", "!adm",   "плохо",   "!allroom", "!кв",
};

// A chat in a sound state: on, every option set, a room besides the common one, the
// administrator and a member registered and in the chat, a word to warn for.
void soundChat()
{
    // Every file of the sound state is written before the input's file, so the input replaces one
    // file and the rest stay consistent.
    Fuzz::must(
        bool(TextFile::writeLines(ChatSwitch::FilePath, {QStringLiteral(" 1 "), QStringLiteral("5")})));
    QStringList options;
    // The options file gets exactly ChatOptions::Count lines, each set to " 1 ".
    for (int i = 0; i < ChatOptions::Count; ++i)
        options.append(QStringLiteral(" 1 "));
    Fuzz::must(bool(TextFile::writeLines(ChatOptions::FilePath, options)));
    Fuzz::must(bool(TextFile::writeLines(RoomList::FilePath, {QStringLiteral("1 Комната")})));
    // The administrator sits in the common room and the member in room "1". The registrations,
    // chat members and both room member lists below name them alike, so the files agree with one
    // another.
    Fuzz::must(bool(TextFile::writeLines(RegistrationList::FilePath,
                                         {Registration{Uins[0], QStringLiteral("Админ")}.line(),
                                          Registration{Uins[1], QStringLiteral("Вася")}.line()})));
    Fuzz::must(bool(
        TextFile::writeLines(ChatMemberList::FilePath,
                             {ChatMember{Uins[0], QStringLiteral("Админ"), RoomNumber::Common}.line(),
                              ChatMember{Uins[1], QStringLiteral("Вася"), QStringLiteral("1")}.line()})));
    Fuzz::must(bool(TextFile::writeLines(RoomMembers::filePath(RoomNumber::Common),
                                         {Uins[0] + QStringLiteral(" Админ")})));
    Fuzz::must(bool(TextFile::writeLines(RoomMembers::filePath(QStringLiteral("1")),
                                         {Uins[1] + QStringLiteral(" Вася")})));
    // The staff line is "role:uin", which gives the administrator's number the administrator role.
    Fuzz::must(bool(
        TextFile::writeLines(ChatStaff::FilePath, {ChatStaff::Administrator + QLatin1Char(':') + Uins[0]})));
    // This word is also in Commands, so a message can carry it and reach the warning path through
    // setWarnSender.
    Fuzz::must(bool(TextFile::writeLines(ObscenityLists::WordsPath, {QStringLiteral("плохо")})));
    Fuzz::must(bool(TextFile::writeLines(AutoMessages::FilePath, {QStringLiteral("1"), QStringLiteral(" 0 "),
                                                                  QStringLiteral("Привет&^2&^<")})));
}

// What every reader takes out of the files, whatever they hold.
void readEveryFile()
{
    (void)ChatSwitch::isOn();
    (void)ChatSwitch::holdsOne();
    (void)ChatSwitch::intervalText();
    // Whatever the file holds, the options reader must return exactly Count values.
    require(ChatOptions::readAll().size() == ChatOptions::Count);
    // Every member read back has a non-empty number without a blank and can be found again by that
    // number.
    for (const ChatMember &member : ChatMemberList::members()) {
        require(!member.uin.isEmpty() && !member.uin.contains(QLatin1Char(' ')));
        const std::optional<ChatMember> found = ChatMemberList::find(member.uin);
        require(found.has_value());
    }
    for (const Registration &registration : RegistrationList::registrations())
        require(!registration.uin.isEmpty() && RegistrationList::find(registration.uin).has_value());
    for (const Room &room : RoomList::rooms()) {
        require(!room.number.isEmpty() && RoomList::find(room.number).has_value());
        (void)RoomMembers::entries(room.number);
        (void)RoomQueue::lines(room.number);
    }
    // The common room and room "1" are checked even when the rooms file no longer lists room "1",
    // because their member and queue files are among those an input may replace.
    for (const QString &room : {RoomNumber::Common, QStringLiteral("1")}) {
        for (const RoomMembers::Entry &entry : RoomMembers::entries(room))
            require(RoomMembers::contains(room, entry.uin));
        for (const QString &line : RoomQueue::lines(room))
            require(RoomQueue::parse(line).has_value());
    }
    for (const QString &uin : IgnoreList::ignored(Uins[1]))
        require(IgnoreList::ignores(Uins[1], uin));
    for (const QString &uin : InvisibleList::uins())
        require(InvisibleList::contains(uin));
    for (const ChatStaff::Entry &entry : ChatStaff::entries())
        require(!entry.role.contains(QLatin1Char(':')) && ChatStaff::holds(entry.uin, entry.role));
    const QStringList words = ObscenityLists::words();
    for (const QString &word : words)
        require(!word.isEmpty());
    (void)ObscenityLists::findObscenity(TextFile::readAll(ObscenityLists::ExceptionsPath));
    const AutoMessages::File automessages = AutoMessages::read();
    if (const std::optional<int> interval = automessages.interval())
        require(*interval >= AutoMessages::MinInterval && *interval <= AutoMessages::MaxInterval);
    for (const QString &line : automessages.entries) {
        (void)AutoMessages::Entry::parse(line);
        (void)AutoMessages::afterSending(line);
    }
    // Each statistics reader returns exactly four values, whatever its file holds.
    require(ChatStatistics::dayValues().size() == 4 && ChatStatistics::totalValues().size() == 4);
    (void)ChatLog::lines();
    (void)ChatHistory::lines();
    for (const ChatBanList::Entry &entry : ChatBanList::entries()) {
        // Only entries that the ban list would accept must survive a format and parse unchanged.
        if (ChatBanList::refusal(entry).isEmpty())
            require(ChatBanList::parseLine(ChatBanList::formatLine(entry)) == entry);
        if (const std::optional<QDateTime> until = ChatBanList::untilMoment(entry.until))
            require(until->isValid());
        (void)ChatModeration::hasExpired(entry.until, Clock::instance().now());
    }
    // The part before the last blank is passed as the key. A blank at position 0 or no blank at
    // all leaves an empty key, so those lines are skipped.
    for (const QString &line : TextFile::readLines(WarningFile::FilePath)) {
        const qsizetype blank = line.lastIndexOf(QLatin1Char(' '));
        if (blank > 0)
            require(WarningFile::count(line.left(blank)) >= 0);
    }
}

void fuzzChat(Fuzz::Cursor &cursor)
{
    const QStringList files = fuzzedFiles();
    // The file is chosen before the sound state is written. There are 21 paths, so a byte of 25
    // picks index 4, the rooms file.
    const QString file = files.at(cursor.u8() % files.size());
    // The input's bytes for that file, with a 2-byte length before them.
    const QByteArrayView bytes = cursor.piece16();

    soundChat();
    Fuzz::putFile(file, bytes);
    // Storage::discard comes after the input's file is put and before the first read, so the
    // readers start from the files as they stand on disk.
    Storage::discard();
    readEveryFile();

    int sent = 0;
    TimerRegistry timers;
    timers.add(QLatin1String(ChatDelivery::TimerName), 5000);
    timers.add(QStringLiteral("auto_soob"), 0);
    timers.add(QStringLiteral("chat_tim"), 10000);
    // The sender requires a slot of at least 1 and a recipient. It counts each message and always
    // reports success.
    const auto send = [&sent](int slot, const QString &text, const QString &toUin) {
        require(slot >= 1 && !toUin.isEmpty());
        (void)text;
        ++sent;
        return true;
    };
    ChatService chat(timers, send);
    ChatModeration moderation(&chat, send);
    // Moderation is linked to the chat in both directions before the first message: it is the
    // chat's moderation stage, and the chat's warnings go through moderation.warnChatSender.
    chat.setModerationStage(&moderation);
    chat.setWarnSender([&moderation](MessageState &state) { moderation.warnChatSender(state); });
    chat.loadAutoMessageSettings();

    // At most 16 messages are read, even when bytes remain.
    for (int count = 0; !cursor.atEnd() && count < 16; ++count) {
        MessageState state;
        // The slot is 1 to 3 and picks the sender from Uins. A byte of 5 gives slot 3, the
        // stranger 333333.
        state.slot = 1 + cursor.u8() % 3;
        state.senderUin = Uins[state.slot - 1];
        // There are 28 commands, so a byte of 30 picks index 2, "!ЧАТ".
        const QString command = QString::fromUtf8(Commands[cursor.u8() % std::size(Commands)]);
        const QString argument = Cp1251::decode(cursor.piece8().toByteArray());
        // An empty command sends the argument alone. Otherwise the command, a blank and the
        // argument form the message.
        state.messageText = command.isEmpty() ? argument : command + QLatin1Char(' ') + argument;
        (void)chat.handleChatMessage(state);
        // After every fourth message (counts 3, 7, 11 and 15), the room queues are delivered, the
        // clock moves 61 seconds, auto-messages are sent and expired bans are lifted.
        if (count % 4 == 3) {
            chat.deliverRoomQueues();
            g_clock->advanceSecs(61);
            chat.sendAutoMessages();
            moderation.liftExpiredBans();
        }
    }
    chat.deliverRoomQueues();
    // An hour's jump lets the time-based work run once more after the last message.
    g_clock->advanceSecs(3600);
    chat.sendAutoMessages();
    chat.noteSignedOn(1);
    chat.sendReconnectNotice();
    moderation.liftExpiredBans();
    // The files as the run left them must pass the same checks as the input's file did.
    readEveryFile();
    // The chat's per-run files are cleaned up before everything still held by the storage is
    // flushed to disk.
    chat.cleanUpPerRunFiles();
    Storage::instance().flushAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::startProgram(argc, argv);
    // The FixedClock is created once and never freed; every run shares it through Clock::instance.
    g_clock = new FixedClock(Start);
    Clock::setInstance(g_clock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    Fuzz::Cursor cursor(input);
    fuzzChat(cursor);
    // After each input, pending events are processed, the storage is discarded, the program's home
    // folder is emptied and the clock goes back to Start, so the next input begins from an empty
    // folder at the same moment.
    QCoreApplication::processEvents();
    Storage::discard();
    Fuzz::clearFolder(ProgramFolder::home());
    g_clock->set(Start);
    return 0;
}
