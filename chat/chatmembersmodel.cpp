/*
 * Keeps a row list model of the chat members in step with the chat member list, and holds small
 * readers for the registrations, the chat switch and the blacklist handover. The constructor loads
 * the list once and hooks both service change signals to refill. refill rereads the list and
 * changes only what differs, falling back to a full reset when the order changed. data and member
 * answer from the cached list.
 */
#include "chat/chatmembersmodel.h"

#include "chat/chatregistrationsfile.h"
#include "chat/chatservice.h"
#include "chat/chatswitchfile.h"

#include <QSet>

ChatMembersModel::ChatMembersModel(ChatService &service, QObject *parent)
    : QAbstractListModel(parent)
{
    connect(&service, &ChatService::membersChanged, this, &ChatMembersModel::refill);
    connect(&service, &ChatService::memberRoomChanged, this, &ChatMembersModel::refill);
    m_members = ChatMemberList::members();
}

int ChatMembersModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so no row has children.
    return parent.isValid() ? 0 : int(m_members.size());
}

QVariant ChatMembersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_members.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole)
        return m_members.at(index.row()).line();
    return {};
}

std::optional<ChatMember> ChatMembersModel::member(int row) const
{
    if (row < 0 || row >= m_members.size())
        return std::nullopt;
    return m_members.at(row);
}

void ChatMembersModel::refill()
{
    const QList<ChatMember> fresh = ChatMemberList::members();
    // An unchanged list sends no signal, so views keep their state.
    if (fresh == m_members)
        return;
    // Rows that went: removed one by one from the bottom, so the rows above keep their
    // places (and the view its selection).
    QSet<QString> freshLines;
    // Removal compares by line text, so a member whose line is unchanged keeps his row.
    for (const ChatMember &member : fresh)
        freshLines.insert(member.line());
    // Example: rows [A,B,C] and fresh [A,C,D]. B goes from row 1. A and C then match rows 0 and 1,
    // and D is inserted at row 2.
    for (int row = int(m_members.size()) - 1; row >= 0; --row) {
        if (freshLines.contains(m_members.at(row).line()))
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_members.removeAt(row);
        endRemoveRows();
    }
    // Rows that came: inserted where the file has them. A change of order (which no
    // writer makes) is read as a whole new list.
    int row = 0;
    for (const ChatMember &member : fresh) {
        if (row < m_members.size() && m_members.at(row) == member) {
            ++row;
            continue;
        }
        // The member stands further down, so the order changed; a reset replaces the row moves.
        if (m_members.indexOf(member, row) >= 0) {
            reset(fresh);
            return;
        }
        beginInsertRows(QModelIndex(), row, row);
        m_members.insert(row, member);
        endInsertRows();
        ++row;
    }
    // Rows left over, for example an unequal member with the same line that the removal kept, make
    // the list disagree, so it is replaced whole.
    if (row != m_members.size())
        reset(fresh);
}

void ChatMembersModel::reset(const QList<ChatMember> &members)
{
    beginResetModel();
    m_members = members;
    endResetModel();
}

QList<ChatRegistrations::Row> ChatRegistrations::rows()
{
    QList<Row> rows;
    for (const Registration &registration : RegistrationList::registrations())
        rows.append(Row{registration.uin, registration.nick});
    return rows;
}

ChatSwitchView ChatSwitchView::read()
{
    ChatSwitchView view;
    view.on = ChatSwitch::holdsOne();
    view.interval = ChatSwitch::intervalText();
    // An empty second line shows as the default interval "5".
    if (view.interval.isEmpty())
        view.interval = QStringLiteral("5");
    return view;
}

QString ChatBlacklistHandover::numberOf(const QString &itemText)
{
    const qsizetype blank = itemText.indexOf(QLatin1Char(' '));
    // Text without a blank is all number.
    return blank < 0 ? itemText : itemText.left(blank);
}
