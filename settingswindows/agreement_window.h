#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPlainTextEdit;
class QPushButton;

// The licence window "Лицензионное соглашение", shown modal at start until the user
// accepts. Accepting writes the agreement marker and ends the program, so the bot runs
// from the next start; declining or closing the window ends the program too.
class AgreementWindow : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool agreementAccepted READ agreementAccepted)
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form48";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char AcceptButton[] = "Command1";
        static constexpr char DeclineButton[] = "Command2";
        static constexpr char LicenceText[] = "Text1";
    };
    using EndProgram = std::function<void()>;

    static inline const QString Caption = QStringLiteral("Лицензионное соглашение");
    static inline const QString MarkerFailedTitle = QStringLiteral("Ошибка");
    static inline const QString MarkerFailedText =
        QStringLiteral("Не удалось сохранить согласие с условиями (%1). Проверьте права на папку программы "
                       "и запустите программу ещё раз.");
    static const QString LicenceText;

    explicit AgreementWindow(QWidget *parent = nullptr);

    // Room to read the agreement.
    QSize sizeHint() const override { return {520, 420}; }

    // Set to false when the window loads; the window never sets it, so closing it
    // always ends the program.
    bool agreementAccepted() const { return m_agreementAccepted; }

    // How the program is ended; tests put their own in. nullptr restores the default,
    // which leaves every running event loop and the one started afterwards.
    static void setEndProgram(EndProgram endProgram);

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape declines.
    void reject() override;

private:
    // "Принимаю условия": the marker, a notice, the end of the program. When the
    // marker cannot be written the window says so and stays open.
    void acceptAgreement();
    // "НЕ Принимаю условия": ends the program, writes nothing.
    void declineAgreement();

    void endProgram();

    QPlainTextEdit *m_licenceText = nullptr; // "Text1"
    QPushButton *m_acceptButton = nullptr;   // "Command1"
    QPushButton *m_declineButton = nullptr;  // "Command2"

    bool m_agreementAccepted = false;
    bool m_ending = false;
};
