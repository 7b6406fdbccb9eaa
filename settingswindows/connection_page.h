#pragma once

#include "settings/connectionsettings.h"
#include "settingswindows/logicpage.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The connection page "Основные настройки" of the settings window: login server and
// port, reconnect watchdog, start with the session, update check, start in the tray.
// It shows ConnectionSettings and forwards its "Применить".
class ConnectionPage : public LogicPage<ConnectionSettings>
{
    Q_OBJECT
public:
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char AutoStartBox[] = "Check1";
        static constexpr char UpdateCheckBox[] = "Check2";
        static constexpr char TrayBox[] = "Check4";
        static constexpr char ReconnectBox[] = "Check5";
        static constexpr char ServerBox[] = "Combo1";
        static constexpr char ApplyButton[] = "Command1";
        static constexpr char Title[] = "Label1";
        static constexpr char IntervalLabel[] = "Label2";
        static constexpr char ServerIntro[] = "Label3";
        static constexpr char ServerLabel[] = "Label4";
        static constexpr char PortLabel[] = "Label5";
        static constexpr char MinutesLabel[] = "Label6";
        static constexpr char TopLine[] = "Line1";
        static constexpr char BottomLine[] = "Line2";
        static constexpr char Frame[] = "Shape1";
        static constexpr char IntervalBox[] = "Text1";
        static constexpr char PortBox[] = "Text2";
    };
    static inline const QString Title = QStringLiteral("Основные настройки");
    static inline const QString ServerPrompt = QStringLiteral("Выберите или введите сервер");

    explicit ConnectionPage(QWidget *parent = nullptr);

private:
    // "Применить": stores the page, sets or removes the autostart entry.
    void storeSettings();

    void showValues(const Values &values) override;
    void takeValues(Values &values) const override;
    // A save puts a server in place of the prompt: the page shows it.
    void afterSave() override;

    QLabel *m_title = nullptr;             // "Label1"
    QLabel *m_serverIntro = nullptr;       // "Label3"
    QLabel *m_serverLabel = nullptr;       // "Label4"
    QComboBox *m_serverBox = nullptr;      // "Combo1"
    QLabel *m_portLabel = nullptr;         // "Label5"
    QLineEdit *m_portBox = nullptr;        // "Text2"
    QCheckBox *m_reconnectBox = nullptr;   // "Check5"
    QLabel *m_intervalLabel = nullptr;     // "Label2"
    QLineEdit *m_intervalBox = nullptr;    // "Text1"
    QLabel *m_minutesLabel = nullptr;      // "Label6"
    QCheckBox *m_autoStartBox = nullptr;   // "Check1"
    QCheckBox *m_updateCheckBox = nullptr; // "Check2"
    QCheckBox *m_trayBox = nullptr;        // "Check4"
    QPushButton *m_applyButton = nullptr;  // "Command1"
    QFrame *m_frame = nullptr;             // "Shape1"
    QFrame *m_topLine = nullptr;           // "Line1"
    QFrame *m_bottomLine = nullptr;        // "Line2"
};
