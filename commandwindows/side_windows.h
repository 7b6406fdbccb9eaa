#pragma once

#include "core/windowkeys.h"
#include <QWidget>

class AdditionalCommandsList;
class LineFileModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QListView;
class WindowHost;

// "Ответ на неизвестную команду": the reply a message gets when it matches no command.
class UnknownReplyWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form10";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char ReplyEdit[] = "Text1";
        static constexpr char SaveButton[] = "Command1";
    };
    explicit UnknownReplyWindow(QWidget *parent = nullptr);

private:
    void saveReply(); // "Сохранить"

    QPlainTextEdit *m_replyEdit = nullptr;
    QPushButton *m_saveButton = nullptr;
};

// "Логи не известных команд": the messages that matched no command, a row per line of
// the log. The log only grows and may be large, so it is read a chunk per event-loop
// turn (the bot goes on answering meanwhile) and a row's text only when it is shown.
class UnknownCommandLogWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form29";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char LogView[] = "Text1";
    };
    explicit UnknownCommandLogWindow(QWidget *parent = nullptr);

    LineFileModel &log() { return *m_log; }

private:
    QListView *m_logView = nullptr;
    LineFileModel *m_log = nullptr;
};

// "Информация о боте": the answer to "ИНФОРМАЦИЯ О БОТЕ" and whether users may ask for it.
class BotInfoWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form35";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char InfoLabel[] = "Label1";
        static constexpr char InfoEdit[] = "Text1";
        static constexpr char VisibleCheck[] = "Check1";
        static constexpr char SaveButton[] = "Command1";
    };
    explicit BotInfoWindow(QWidget *parent = nullptr);

private:
    void saveInfo(); // "Сохранить"

    QLabel *m_infoLabel = nullptr;
    QPlainTextEdit *m_infoEdit = nullptr;
    QCheckBox *m_visibleCheck = nullptr;
    QPushButton *m_saveButton = nullptr;
};

// "Добавочные команды": the commands ICQ users may extend with "!add".
class AdditionalCommandsWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form49";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char TitleLabel[] = "Label1";
        static constexpr char FormatLabel[] = "Label2";
        static constexpr char EntriesList[] = "List1";
        static constexpr char AddButton[] = "Command1";
        static constexpr char HelpButton[] = "Command2";
        static constexpr char DeleteButton[] = "Command3";
    };
    AdditionalCommandsWindow(AdditionalCommandsList &list, WindowHost &windows, QWidget *parent = nullptr);

private:
    void openAddWindow();       // "Добавить": the add window
    void showHelp();            // "Справка"
    void deleteSelectedEntry(); // "Удалить"

    QLabel *m_titleLabel = nullptr;
    QLabel *m_formatLabel = nullptr;
    QListWidget *m_entriesList = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_helpButton = nullptr;
    QPushButton *m_deleteButton = nullptr;

    WindowHost &m_windows;
};

// A group box and the list of that group's commands, as the add window and the help
// embedding window offer them. The list always shows the commands of the group named
// in the box, so the button acts only on a command of the group it names.
class GroupCommandPicker : public QWidget
{
    Q_OBJECT
public:
    // The object names of the controls it makes, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char GroupBox[] = "Combo1";
        static constexpr char CommandsList[] = "List1";
    };
    explicit GroupCommandPicker(QWidget *parent = nullptr);

    QString group() const;
    // The selected command; empty when none is selected.
    QString selectedCommand() const;

Q_SIGNALS:
    void selectionChanged(bool commandSelected);

protected:
    // For the windows' own layouts.
    QComboBox *groupBox() const { return m_groupBox; }
    QListWidget *commandList() const { return m_commandList; }

private:
    void listGroup(const QString &group);

    QComboBox *m_groupBox = nullptr;
    QListWidget *m_commandList = nullptr;
};

// "Добавить команду в список": appends a group and command to the additional commands.
class AddAdditionalCommandWindow : public GroupCommandPicker
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form50";
    // The controls' object names, as the operator's documentation has them.
    struct Controls : GroupCommandPicker::Controls
    {
        static constexpr char AddButton[] = "Command1";
    };
    AddAdditionalCommandWindow(AdditionalCommandsList &list, QWidget *parent = nullptr);

private:
    void addSelectedCommand(); // "Добавить"

    QPushButton *m_addButton = nullptr;
    AdditionalCommandsList &m_list;
};

// "Встроить помощь": writes the help of a built-in function into a command's answer.
class HelpEmbeddingWindow : public GroupCommandPicker
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr const auto &RosterKey = WindowKeys::HelpEmbedding;
    // The controls' object names, as the operator's documentation has them.
    struct Controls : GroupCommandPicker::Controls
    {
        static constexpr char GroupLabel[] = "Label1";
        static constexpr char CommandLabel[] = "Label2";
        static constexpr char EmbedButton[] = "Command1";
    };
    explicit HelpEmbeddingWindow(QWidget *parent = nullptr);

private:
    void embedHelp(); // "Встроить помощь"

    QLabel *m_groupLabel = nullptr;
    QLabel *m_commandLabel = nullptr;
    QPushButton *m_embedButton = nullptr;
};
