// The chat window over a chat of many members: opening it, and one member joining and
// one leaving while it is open (the member list and the rooms page follow each change).
// Both must stay well under a frame's worth of waiting for the operator.
#include "chat/automessagesedit.h"
#include "chat/chatmembersfile.h"
#include "chat/chatmembersmodel.h"
#include "chat/chatservice.h"
#include "chat/chatswitchfile.h"
#include "chatwindows/chat_window.h"
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "pipeline/messagestate.h"
#include "setupwrite.h"
#include "windowkit/recordingwindows.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Fixture for the window benchmarks. By C++ rules, home, timers, service and autoMessages are
// built in that order before the constructor body runs, so the home is set and the files are
// written only after the service and the editor exist.
struct Chat
{
    explicit Chat(int members)
    {
        ProgramFolder::setHome(home.path());
        QList<ChatMember> list;
        // With members = 100, the list holds uins 300000 to 300099 and nicks ник0 to ник99, all in
        // room "0".
        for (int i = 0; i < members; ++i)
            list.append(
                ChatMember{QString::number(300000 + i), QStringLiteral("ник%1").arg(i), QStringLiteral("0")});
        Bench::must(bool(ChatMemberList::write(list)));
        Bench::must(bool(ChatSwitch::write(true, QStringLiteral("20"))));
    }
    QTemporaryDir home;
    TimerRegistry timers;
    // The send callback reports every send as done and keeps no count.
    ChatService service{timers, [](int, const QString &, const QString &) { return true; }};
    AutoMessagesEditor autoMessages;
};

void BM_OpenChatWindow(benchmark::State &state)
{
    Chat chat(int(state.range(0)));
    int listed = 0;
    RecordingWindows windows;
    for (auto _ : state) {
        // The window is built and destroyed in every iteration, so both fall inside the measured
        // time; listed keeps the last row count.
        ChatWindow window(chat.service, chat.autoMessages, nullptr, windows);
        listed = window.members()->rowCount();
    }
    state.counters["listed"] = listed;
    state.SetLabel(std::to_string(state.range(0)) + " members");
}
BENCHMARK(BM_OpenChatWindow)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_JoinAndLeaveWhileOpen(benchmark::State &state)
{
    Chat chat(int(state.range(0)));
    RecordingWindows windows;
    ChatWindow window(chat.service, chat.autoMessages, nullptr, windows);
    window.showRooms(); // the rooms page follows the members too
    const auto say = [&chat](const QString &text) {
        MessageState message;
        message.senderUin = QStringLiteral("100001");
        message.messageText = text;
        message.slot = 1;
        chat.service.handleChatMessage(message);
    };
    // Registering and then leaving first means each iteration starts with the member outside the
    // chat, making one join and one leave. Sender 100001 lies outside the written range of 300000
    // and up.
    say(QStringLiteral("!РЕГ Вася"));
    say(QStringLiteral("!EXIT"));
    for (auto _ : state) {
        say(QStringLiteral("!ЧАТ"));
        say(QStringLiteral("!EXIT"));
    }
    state.counters["listed"] = window.members()->rowCount();
    state.SetLabel(std::to_string(state.range(0)) + " members");
}
BENCHMARK(BM_JoinAndLeaveWhileOpen)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // An existing platform setting is kept; otherwise offscreen lets QApplication start without a
    // display, and it must be set before QApplication is built.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
