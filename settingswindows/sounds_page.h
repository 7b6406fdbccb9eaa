#pragma once

#include "settings/soundsettings.h"
#include "settingswindows/logicpage.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The sounds page "Звуки" of the settings window: sounds off or on and the sound files of
// a new message and of the start. It shows SoundSettings; each "..." browses for its own
// row's file, "Применить" stores the page.
class SoundsPage : public LogicPage<SoundSettings>
{
    Q_OBJECT
public:
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char SoundsOffBox[] = "Check1";
        static constexpr char BrowseMessageSoundButton[] = "Command1";
        static constexpr char BrowseStartupSoundButton[] = "Command2";
        static constexpr char ApplyButton[] = "Command3";
        static constexpr char Title[] = "Label1";
        static constexpr char Intro[] = "Label2";
        static constexpr char StartupSoundLabel[] = "Label3";
        static constexpr char MessageSoundLabel[] = "Label4";
        static constexpr char TopLine[] = "Line1";
        static constexpr char BottomLine[] = "Line2";
        static constexpr char Frame[] = "Shape1";
        static constexpr char MessageSoundBox[] = "Text1";
        static constexpr char StartupSoundBox[] = "Text2";
    };
    static inline const QString Title = QStringLiteral("Звуки");

    explicit SoundsPage(QWidget *parent = nullptr);

private:
    // "..." of the new-message sound.
    void browseMessageSound();
    // "..." of the start-up sound.
    void browseStartupSound();
    // "Применить".
    void storeSettings();

    void browse(QLineEdit *box);
    void showValues(const Values &values) override;
    void takeValues(Values &values) const override;

    QLabel *m_title = nullptr;                         // "Label1"
    QLabel *m_intro = nullptr;                         // "Label2"
    QCheckBox *m_soundsOffBox = nullptr;               // "Check1"
    QLabel *m_messageSoundLabel = nullptr;             // "Label4"
    QLineEdit *m_messageSoundBox = nullptr;            // "Text1"
    QPushButton *m_browseMessageSoundButton = nullptr; // "Command1"
    QLabel *m_startupSoundLabel = nullptr;             // "Label3"
    QLineEdit *m_startupSoundBox = nullptr;            // "Text2"
    QPushButton *m_browseStartupSoundButton = nullptr; // "Command2"
    QPushButton *m_applyButton = nullptr;              // "Command3"
    QFrame *m_frame = nullptr;                         // "Shape1"
    QFrame *m_topLine = nullptr;                       // "Line1"
    QFrame *m_bottomLine = nullptr;                    // "Line2"
};
