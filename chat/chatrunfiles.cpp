/*
 * Deletes the per-run chat files: the member list, every room member file and every room queue.
 */
#include "chat/chatrunfiles.h"

#include "chat/chatmembersfile.h"
#include "chat/chatroommembersfile.h"
#include "chat/chatroomqueuefile.h"
#include "storage/textfile.h"

void ChatRunFiles::removeAll()
{
    TextFile::remove(ChatMemberList::FilePath);
    RoomMembers::removeAll();
    RoomQueue::removeAll();
}
