#pragma once

#include "core/windowkeys.h"
#include "windowkit/windowkit.h"

#include <QWidget>

class CommandWizard;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QStringListModel;
class WindowHost;

// The command manager "Управление командами": the commands of one group, the raw
// answer of the selected one, the wizard's entries and the command-base options.
// Every file action uses the group whose commands are listed; a group typed into the
// box counts once it is confirmed with Enter.
class CommandManagerWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr const auto &RosterKey = WindowKeys::CommandManager;
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char GroupBox[] = "Combo1";
        static constexpr char CommandsList[] = "List1";
        static constexpr char SearchLabel[] = "Label1";
        static constexpr char SearchBox[] = "Text1";
        static constexpr char AdvancedSearchLink[] = "Label2";
        static constexpr char AnswerEdit[] = "Text2";
        static constexpr char SaveButton[] = "Command3";
        static constexpr char AddButton[] = "Command1";
        static constexpr char ChangeButton[] = "Command2";
        static constexpr char ImportButton[] = "Command5";
        static constexpr char IgnoreCaseCheck[] = "Check1";
        static constexpr char JointOption[] = "Option1";
        static constexpr char GroupPriorityOption[] = "Option2";
        static constexpr char TrimCheck[] = "Check2";
        static constexpr char ApplyButton[] = "Command4";
    };
    CommandManagerWindow(CommandWizard &wizard, WindowHost &windows, QWidget *parent = nullptr);

    // The group whose commands the list shows.
    QString listedGroup() const { return m_group; }
    // The names in the list model, in file order (the quick search does not hide any).
    QStringList commandNames() const;
    // The selected command; empty when none.
    QString selectedCommand() const;

    // A group picked or confirmed in the group box.
    void listChosenGroup();

private:
    void buildControls();
    void loadOptions();
    // Lists the group's commands; false (and a box) when its file cannot be read.
    bool listGroup(const QString &group);
    void selectionChanged();
    // An entry selected: its answer in the answer box.
    void showSelectedAnswer();
    // The quick search: filters the list and selects the entry of that name.
    void quickSearch();
    void saveAnswer();            // "Сохранить"
    void addCommand();            // "Добавить"
    void changeSelectedCommand(); // "Изменить\удалить"
    void openImport();            // "Импорт команд"
    void openAdvancedSearch();    // "Расширенный поиск"
    void applyOptions();          // "Применить"
    void commandAdded(const QString &group, const QString &name);
    void commandChanged(const QString &group, const QString &name);
    void commandDeleted(const QString &group, const QString &name);

    QComboBox *m_groupBox = nullptr;
    QListView *m_commandList = nullptr;
    QLabel *m_searchLabel = nullptr;
    QLineEdit *m_searchBox = nullptr;
    ClickLabel *m_advancedSearchLink = nullptr;
    QPlainTextEdit *m_answerEdit = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_changeButton = nullptr;
    QPushButton *m_importButton = nullptr;
    QCheckBox *m_ignoreCaseCheck = nullptr;
    QRadioButton *m_jointOption = nullptr;
    QRadioButton *m_groupPriorityOption = nullptr;
    QCheckBox *m_trimCheck = nullptr;
    QPushButton *m_applyButton = nullptr;

    CommandWizard &m_wizard;
    WindowHost &m_windows;
    QStringListModel *m_names = nullptr;
    QSortFilterProxyModel *m_filter = nullptr;
    QString m_group;
    QString m_shownCommand; // the command whose answer the answer box holds
};
