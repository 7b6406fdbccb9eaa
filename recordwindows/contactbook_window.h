#pragma once

#include "records/contactbook.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;
class ContactListModel;
class WindowHost;

// "Контактная книга": every contact in a table, add, change and delete buttons, and a
// search by ФИО or number.
class ContactBookWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form37";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char SearchLabel[] = "Label1";
        static constexpr char SearchBox[] = "Text1";
        static constexpr char ByNameOption[] = "Option1";
        static constexpr char ByNumberOption[] = "Option2";
        static constexpr char SearchButton[] = "Command4";
        static constexpr char AddButton[] = "Command1";
        static constexpr char ChangeButton[] = "Command2";
        static constexpr char RemoveButton[] = "Command3";
        static constexpr char ContactsList[] = "ListView1";
    };

    static inline const QString SearchTitle = QStringLiteral("Поиск");
    static const QString SearchPrompt;
    static inline const QString NothingMore = QStringLiteral("Дальнейший поиск не дал результатов");

    ContactBookWindow(ContactBook &book, WindowHost &windows, QWidget *parent = nullptr);

    // The list again from the file.
    void refill();

    // Room for every column at its heading's width, without scrolling.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enableButtonsByFirstRow();
    void addContact();            // "Добавить"
    void changeSelectedContact(); // "Изменить"
    void removeSelectedContact(); // "Удалить"
    void searchContacts();        // "Поиск"

    QLabel *m_searchLabel = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QRadioButton *m_byNameOption = nullptr;
    QRadioButton *m_byNumberOption = nullptr;
    QPushButton *m_searchButton = nullptr;
    QTreeView *m_contactsList = nullptr; // over a model: a book of any length opens at once
    ContactListModel *m_model = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_changeButton = nullptr;
    QPushButton *m_removeButton = nullptr;

    std::optional<ContactEntry> selectedEntry() const;
    void openEntryWindow(const ContactEntry &entry);
    void removeEntry(const ContactEntry &entry);

    ContactBook &m_book;
    WindowHost &m_windows;
};

// "Добалвение контакта": the seven fields of one contact, saved as a new contact or
// over the contact it was opened with.
class ContactEntryWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form38";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char FioLabel[] = "Label1";
        static constexpr char NumberLabel[] = "Label2";
        static constexpr char PhoneLabel[] = "Label3";
        static constexpr char EmailLabel[] = "Label4";
        static constexpr char AgeLabel[] = "Label7";
        static constexpr char WorkLabel[] = "Label6";
        static constexpr char AddressLabel[] = "Label5";
        static constexpr char FioBox[] = "Text1";
        static constexpr char NumberBox[] = "Text2";
        static constexpr char PhoneBox[] = "Text3";
        static constexpr char EmailBox[] = "Text4";
        static constexpr char AgeBox[] = "Text5";
        static constexpr char WorkBox[] = "Text6";
        static constexpr char AddressBox[] = "Text7";
        static constexpr char LineLabel[] = "Label8";
        static constexpr char SaveButton[] = "Command1";
    };

    static inline const QString AddCaption = QStringLiteral("Добавить");
    static inline const QString ChangeCaption = QStringLiteral("Изменить");
    static inline const QString DuplicateTitle = QStringLiteral("Контакт");
    static inline const QString Duplicate = QStringLiteral("Человек с такими же данными уже есть.");
    static inline const QString InvalidField =
        QStringLiteral("Поля контакта не могут содержать \":^:\", переводы строк и символы, "
                       "которых нет в кодировке Windows-1251.");
    static inline const QString Moved =
        QStringLiteral("Контакт изменён или удалён, пока его редактировали. Изменения не сохранены.");
    static inline const QString NotWritten =
        QStringLiteral("Не удалось записать контактную книгу. Изменения не сохранены.");

    explicit ContactEntryWindow(ContactBook &book, QWidget *parent = nullptr);

    // Empty boxes, the ФИО box open, the button adding.
    void startAdding();
    // The contact's fields, the ФИО box locked, the button changing that line.
    void startChanging(const ContactEntry &entry);

private:
    void saveContact(); // save

    QLabel *m_fioLabel = nullptr;
    QLabel *m_numberLabel = nullptr;
    QLabel *m_phoneLabel = nullptr;
    QLabel *m_emailLabel = nullptr;
    QLabel *m_ageLabel = nullptr;
    QLabel *m_workLabel = nullptr;
    QLabel *m_addressLabel = nullptr;
    QLineEdit *m_fioEdit = nullptr;
    QLineEdit *m_numberEdit = nullptr;
    QLineEdit *m_phoneEdit = nullptr;
    QLineEdit *m_emailEdit = nullptr;
    QLineEdit *m_ageEdit = nullptr;
    QLineEdit *m_workEdit = nullptr;
    QLineEdit *m_addressEdit = nullptr;
    QLabel *m_lineLabel = nullptr; // never shown: the line being changed
    QPushButton *m_saveButton = nullptr;

    Contact boxes() const;
    void setBoxes(const Contact &contact);

    ContactBook &m_book;
    Contact m_original; // what the line held when the change began
};
