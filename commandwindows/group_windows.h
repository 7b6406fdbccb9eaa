#pragma once

#include "core/windowkeys.h"
#include <QWidget>

class CommandWizard;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class WindowHost;

// "Управление группами": the user groups, the numbers of the selected group and the
// names of its commands; the command wizard opens on the selected group. A view over
// CommandGroups, read again on every selection and change.
class GroupManagerWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr const auto &RosterKey = WindowKeys::GroupManager;
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char GroupsLabel[] = "Label1";
        static constexpr char GroupsList[] = "List1";
        static constexpr char AddGroupButton[] = "Command5";
        static constexpr char DeleteGroupButton[] = "Command6";
        static constexpr char NumbersLabel[] = "Label2";
        static constexpr char NumbersList[] = "List2";
        static constexpr char AddNumberButton[] = "Command1";
        static constexpr char DeleteNumberButton[] = "Command2";
        static constexpr char CommandsLabel[] = "Label3";
        static constexpr char CommandsList[] = "List3";
        static constexpr char AddCommandButton[] = "Command3";
        static constexpr char RemoveCommandButton[] = "Command4";
    };
    static inline const QString GroupTitle = QStringLiteral("Группа");
    static inline const QString NoNameText = QStringLiteral("Вы не ввели название");
    static inline const QString BuiltInText =
        QStringLiteral("Эта группа создана по умолчанию и её нельзя создать или удалить!");
    static inline const QString DuplicateText =
        QStringLiteral("Такая группа уже есть. Попробуйте добавить другую группу.");
    static inline const QString NoSelectionText = QStringLiteral("Выделите группу в списке");
    static inline const QString BadNameText = QStringLiteral("Недопустимое название группы.");
    static inline const QString BadNumberText = QStringLiteral("Номер ICQ должен состоять только из цифр.");

    GroupManagerWindow(CommandWizard &wizard, WindowHost &windows, QWidget *parent = nullptr);

    // The selected group; empty when none.
    QString selectedGroup() const;

private:
    void groupSelected();
    void numberSelected();
    void commandSelected();
    void addNumber();            // "Добавить номер"
    void deleteSelectedNumber(); // "Удалить номер"
    void addCommand();           // "Добавить команду в список"
    // "Удалить команду из списка": the wizard on the selected command, where the delete
    // is one of its choices.
    void changeSelectedCommand();
    void addGroup();            // "Добавить": a group
    void deleteSelectedGroup(); // "Удалить группу"
    void fillGroups();
    void fillNumbers(const QString &group);
    void commandAdded(const QString &group, const QString &name);
    void commandDeleted(const QString &group, const QString &name);

    QLabel *m_groupsLabel = nullptr;
    QListWidget *m_groupList = nullptr;
    QPushButton *m_addGroupButton = nullptr;
    QPushButton *m_deleteGroupButton = nullptr;
    QLabel *m_numbersLabel = nullptr;
    QListWidget *m_numberList = nullptr;
    QPushButton *m_addNumberButton = nullptr;
    QPushButton *m_deleteNumberButton = nullptr;
    QLabel *m_commandsLabel = nullptr;
    QListWidget *m_commandList = nullptr;
    QPushButton *m_addCommandButton = nullptr;
    QPushButton *m_removeCommandButton = nullptr;

    CommandWizard &m_wizard;
    WindowHost &m_windows;
};

// "Импорт команд": copies single commands between the folders of two groups, each
// "\Команды\<group>\" with its index "Команды.txt" and one file per command; a view
// over CommandImport.
class CommandImportWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form31";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char LeftGroupBox[] = "Combo1";
        static constexpr char LeftList[] = "List1";
        static constexpr char CopyRightButton[] = "Command1";
        static constexpr char CopyLeftButton[] = "Command2";
        static constexpr char RightGroupBox[] = "Combo2";
        static constexpr char RightList[] = "List2";
    };
    static inline const QString Title = QStringLiteral("Импорт команд");
    static inline const QString SameGroupText = QStringLiteral("Нельзя выбирать одинаковые группы.");
    static inline const QString NoSourceText = QStringLiteral("Файл команды не найден.");

    explicit CommandImportWindow(QWidget *parent = nullptr);

private:
    void chooseLeftGroup();
    void chooseRightGroup();
    void copyToRight(); // ">>>"
    void copyToLeft();  // "<<<"

    struct Side
    {
        QComboBox *combo = nullptr;
        QListWidget *list = nullptr;
        QString listed; // the group whose index the list shows
    };
    void choose(Side &side, const Side &other);
    void copy(Side &from, Side &to);

    QComboBox *m_leftGroupBox = nullptr;
    QListWidget *m_leftList = nullptr;
    QPushButton *m_copyRightButton = nullptr;
    QPushButton *m_copyLeftButton = nullptr;
    QComboBox *m_rightGroupBox = nullptr;
    QListWidget *m_rightList = nullptr;

    Side m_left;
    Side m_right;
};
