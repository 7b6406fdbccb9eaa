#pragma once

#include "commands/commandeditor.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The answer pages of step 2 of the command wizard. Each shows the values of one kind
// of answer; "Сохранить команду" checks them and has the wizard write the record.
class AnswerPage : public QWidget
{
    Q_OBJECT
public:
    AnswerPage(CommandWizard &wizard, QWidget *parent);

    virtual CommandWizard::Answer answer() const = 0;
    // Shows the values; setAnswer(CommandWizard::Answer()) brings back the design values.
    virtual void setAnswer(const CommandWizard::Answer &answer) = 0;

    // The command this page writes: the one step 1 handed over when it showed the page.
    // A later entry of the wizard does not change it while the page stays open.
    void setHandover(const CommandWizard::Handover &handover) { m_handover = handover; }
    const CommandWizard::Handover &handover() const { return m_handover; }

    // "Сохранить команду": refusal box, or the write; saved() after a write.
    void save();

Q_SIGNALS:
    void saved();

protected:
    QPushButton *saveButton(const char *name);
    CommandWizard &m_wizard;
    CommandWizard::Handover m_handover; // none (no name) until shown: nothing to write
};

// The text answer page.
class TextAnswerPage : public AnswerPage
{
    Q_OBJECT
public:
    // The object names of the controls it makes, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char AnswerEdit[] = "Text1";
        static constexpr char SaveButton[] = "Command1";
    };
    TextAnswerPage(CommandWizard &wizard, QWidget *parent = nullptr);
    CommandWizard::Answer answer() const override;
    void setAnswer(const CommandWizard::Answer &answer) override;

private:
    QPlainTextEdit *m_answerEdit = nullptr;
    QPushButton *m_saveButton = nullptr;
};

// The file answer page: the path of a file whose content is the answer.
class FileAnswerPage : public AnswerPage
{
    Q_OBJECT
public:
    // The object names of the controls it makes, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char PathLabel[] = "Label1";
        static constexpr char PathBox[] = "Text1";
        static constexpr char BrowseButton[] = "Command1";
        static constexpr char ExtensionsLabel[] = "Label2";
        static constexpr char SaveButton[] = "Command2";
    };
    FileAnswerPage(CommandWizard &wizard, QWidget *parent = nullptr);
    CommandWizard::Answer answer() const override;
    void setAnswer(const CommandWizard::Answer &answer) override;

private:
    QLabel *m_pathLabel = nullptr;
    QLineEdit *m_pathBox = nullptr;
    QPushButton *m_browseButton = nullptr;
    QLabel *m_extensionsNote = nullptr;
    QPushButton *m_saveButton = nullptr;
};

// The program answer page: what to start, how long to wait, where the answer lands.
class ProgramAnswerPage : public AnswerPage
{
    Q_OBJECT
public:
    // The object names of the controls it makes, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char ProgramLabel[] = "Label1";
        static constexpr char ProgramBox[] = "Text1";
        static constexpr char BrowseProgramButton[] = "Command1";
        static constexpr char SecondsLabel[] = "Label2";
        static constexpr char SecondsBox[] = "Text2";
        static constexpr char SecondsUnitLabel[] = "Label4";
        static constexpr char AnswerFileLabel[] = "Label3";
        static constexpr char AnswerFileBox[] = "Text3";
        static constexpr char BrowseAnswerFileButton[] = "Command2";
        static constexpr char SaveButton[] = "Command3";
    };
    ProgramAnswerPage(CommandWizard &wizard, QWidget *parent = nullptr);
    CommandWizard::Answer answer() const override;
    void setAnswer(const CommandWizard::Answer &answer) override;

private:
    QLabel *m_programLabel = nullptr;
    QLineEdit *m_programBox = nullptr;
    QPushButton *m_browseProgramButton = nullptr;
    QLabel *m_secondsLabel = nullptr;
    QLineEdit *m_secondsBox = nullptr;
    QLabel *m_secondsUnitLabel = nullptr;
    QLabel *m_answerFileLabel = nullptr;
    QLineEdit *m_answerFileBox = nullptr;
    QPushButton *m_browseAnswerFileButton = nullptr;
    QPushButton *m_saveButton = nullptr;
};

// The download answer page: the address of a file whose content is the answer.
class DownloadAnswerPage : public AnswerPage
{
    Q_OBJECT
public:
    // The object names of the controls it makes, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char UrlLabel[] = "Label1";
        static constexpr char UrlBox[] = "Text1";
        static constexpr char ExtensionsLabel[] = "Label2";
        static constexpr char TimeoutLabel[] = "Label3";
        static constexpr char SaveButton[] = "Command2";
    };
    DownloadAnswerPage(CommandWizard &wizard, QWidget *parent = nullptr);
    CommandWizard::Answer answer() const override;
    void setAnswer(const CommandWizard::Answer &answer) override;

private:
    QLabel *m_urlLabel = nullptr;
    QLineEdit *m_urlBox = nullptr;
    QLabel *m_extensionsNote = nullptr;
    QLabel *m_timeoutNote = nullptr;
    QPushButton *m_saveButton = nullptr;
};

// The random answer page: answers in a file (type 1) or typed in (type 2).
class RandomAnswerPage : public AnswerPage
{
    Q_OBJECT
public:
    // The object names of the controls it makes, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char SeparatorLabel[] = "SeparatorLabel";
        static constexpr char SeparatorBox[] = "Text2";
        static constexpr char CountLabel[] = "CountLabel";
        static constexpr char CountBox[] = "Text4";
        static constexpr char SeparatorWarning[] = "Label4";
        static constexpr char FileOption[] = "Option1";
        static constexpr char FileFrame[] = "Picture2";
        static constexpr char FileLabel[] = "Label1";
        static constexpr char FileBox[] = "Text1";
        static constexpr char BrowseButton[] = "Command1";
        static constexpr char FileExtensionsLabel[] = "Label2";
        static constexpr char InRecordOption[] = "Option2";
        static constexpr char TextFrame[] = "Picture1";
        static constexpr char AnswersEdit[] = "Text3";
        static constexpr char SaveButton[] = "Command2";
    };
    RandomAnswerPage(CommandWizard &wizard, QWidget *parent = nullptr);
    CommandWizard::Answer answer() const override;
    void setAnswer(const CommandWizard::Answer &answer) override;

private:
    // The two sources of the answers; the other one's controls are disabled.
    void useAnswersFile();
    void useAnswersText();

    QLabel *m_separatorLabel = nullptr;
    QLineEdit *m_separatorBox = nullptr;
    QLabel *m_countLabel = nullptr;
    QLineEdit *m_countBox = nullptr;
    QLabel *m_separatorWarning = nullptr;
    QRadioButton *m_fromFileOption = nullptr;
    QWidget *m_fileFrame = nullptr;
    QLabel *m_fileLabel = nullptr;
    QLineEdit *m_fileBox = nullptr;
    QPushButton *m_browseButton = nullptr;
    QLabel *m_fileExtensionsNote = nullptr;
    QRadioButton *m_inRecordOption = nullptr;
    QWidget *m_textFrame = nullptr;
    QPlainTextEdit *m_answersEdit = nullptr;
    QPushButton *m_saveButton = nullptr;
};
