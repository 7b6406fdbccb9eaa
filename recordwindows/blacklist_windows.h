#pragma once

#include "core/windowkeys.h"
#include "records/blacklistbook.h"
#include "windowkit/chatmemberentry.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class BlacklistModel;
class DatePicker;
class WindowHost;

// "Добавление в чёрный список": adds a user blacklist entry, or changes one when an
// opener has put it into change mode (the button then reads "Изменить").
class BlacklistEntryWindow : public QWidget, public ChatMemberEntry
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr const auto &RosterKey = WindowKeys::BlacklistEntry;
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char NumberLabel[] = "Label1";
        static constexpr char NumberBox[] = "Text1";
        static constexpr char UntilLabel[] = "Label2";
        static constexpr char UntilBox[] = "Text2";
        static constexpr char PickDateButton[] = "Command2";
        static constexpr char ReasonLabel[] = "Label3";
        static constexpr char ReasonBox[] = "Text3";
        static constexpr char SaveButton[] = "Command1";
    };

    BlacklistEntryWindow(BlacklistBook &blacklist, DatePicker &picker, WindowHost &windows,
                         QWidget *parent = nullptr);

    static inline const QString ChatReason = QStringLiteral("Забанён(а) в чате, администратором.");

    // The blacklist window's "Изменить": the row's values, the number locked.
    void openForChange(const BlacklistBook::Row &row);
    // The chat window's "Перенести в чёрный список": add mode whatever the window
    // showed, the member's number locked, tomorrow's date and the chat reason.
    void openForChatMember(const QString &number) override;
    // The date picker's answer.
    void setPickedDate(const QString &dateText);

private:
    void saveEntry(); // "Добавить" / "Изменить"
    void pickDate();  // "Выбрать дату"

    QLabel *m_numberLabel = nullptr;
    QLineEdit *m_numberEdit = nullptr;
    QLabel *m_untilLabel = nullptr;
    QLineEdit *m_untilEdit = nullptr;
    QPushButton *m_pickDateButton = nullptr;
    QLabel *m_reasonLabel = nullptr;
    QLineEdit *m_reasonEdit = nullptr;
    QPushButton *m_saveButton = nullptr;

    BlacklistBook &m_blacklist;
    DatePicker &m_picker;
    WindowHost &m_windows;
};

// "Чёрный список": the user blacklist and the chat ban list in one list; add, change,
// delete and search. The list follows every save and delete made through the book.
class BlacklistWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form5";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char SearchLabel[] = "Label1";
        static constexpr char SearchBox[] = "Text1";
        static constexpr char SearchButton[] = "Command4";
        static constexpr char AddButton[] = "Command1";
        static constexpr char ChangeButton[] = "Command2";
        static constexpr char RemoveButton[] = "Command3";
        static constexpr char EntriesView[] = "ListView1";
    };

    BlacklistWindow(BlacklistBook &blacklist, WindowHost &windows, QWidget *parent = nullptr);

private:
    void addEntry();            // "Добавить"
    void changeSelectedEntry(); // "Изменить"
    void removeSelectedEntry(); // "Удалить"
    void searchNumber();        // "Поиск"

    QTreeView *m_entriesView = nullptr; // over a model: lists of any length open at once
    QLabel *m_searchLabel = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_changeButton = nullptr;
    QPushButton *m_removeButton = nullptr;

    void updateButtons();
    int selectedRow() const;
    void openForChange(const BlacklistBook::Row &row);

    void selectRow(int row);

    BlacklistBook &m_blacklist;
    WindowHost &m_windows;
    BlacklistModel *m_model = nullptr;
};
