/*
 * Shows the sound settings on one framed page: a sounds-off box and two rows, each holding a
 * label, a path box and a "..." button. The constructor builds the controls inside the frame,
 * fills them through refresh() and then follows them. showValues() and takeValues() move a Values
 * between the controls and the settings in both directions; showValues() also widens each path box
 * to fit its path. "..." opens a file dialog for its own row only, and "Применить" goes through
 * apply().
 */
#include "settingswindows/sounds_page.h"

#include "platform/dialogs.h"
#include "settingswindows/pagecontrols.h"
#include "settingswindows/pagemessages.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace PageControls;

namespace {

// Widest a sound box grows for its path: the settings window still fits a main window on
// a 1024x768 screen.
constexpr int WidestPath = 560;

// A box wide enough for its whole path, up to WidestPath; a longer path shows its end,
// the file's name.
void widenForPath(QLineEdit *box)
{
    // Worked example: a size hint of 150 with 'x' at 7 gives an overhead of 150 - 119 = 31. A path
    // 400 wide with an average character of 6 needs 437, which is kept. A path 700 wide is held to
    // 560, and an empty box comes out at 37, which is raised to 150.
    const QFontMetrics metrics = box->fontMetrics();
    // The box's own hint is room for 17 'x' plus its frame and margins.
    const int overhead = box->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    // One average character more than the text, so the last character is not cut at the frame.
    const int need = overhead + metrics.horizontalAdvance(box->text()) + metrics.averageCharWidth();
    // Only a minimum is set: the grid's stretching column can still make the box wider than this.
    box->setMinimumWidth(std::clamp(need, box->sizeHint().width(), WidestPath));
}

} // namespace

SoundsPage::SoundsPage(QWidget *parent)
    : LogicPage(parent)
{
    m_frame = shape(Controls::Frame, this);
    m_title = title(Controls::Title, Title, m_frame);
    m_topLine = line(Controls::TopLine, m_frame);
    m_intro = label(Controls::Intro,
                    QStringLiteral("Здесь вы можете включить или выключить звуки в программе"), m_frame);
    m_soundsOffBox = checkBox(Controls::SoundsOffBox, QStringLiteral("Выключать звуки"), m_frame);
    m_messageSoundLabel =
        label(Controls::MessageSoundLabel, QStringLiteral("Звук об оповещении принятого сообщения"), m_frame);
    m_messageSoundBox = textBox(Controls::MessageSoundBox, m_frame);
    m_browseMessageSoundButton = button(Controls::BrowseMessageSoundButton, QStringLiteral("..."), m_frame);
    m_startupSoundLabel =
        label(Controls::StartupSoundLabel, QStringLiteral("Звук загрузки программы"), m_frame);
    m_startupSoundBox = textBox(Controls::StartupSoundBox, m_frame);
    m_browseStartupSoundButton = button(Controls::BrowseStartupSoundButton, QStringLiteral("..."), m_frame);
    m_bottomLine = line(Controls::BottomLine, m_frame);
    m_applyButton = button(Controls::ApplyButton, QStringLiteral("Применить"), m_frame);

    auto *files = new QGridLayout;
    files->addWidget(m_messageSoundLabel, 0, 0);
    files->addWidget(m_messageSoundBox, 0, 1);
    files->addWidget(m_browseMessageSoundButton, 0, 2);
    files->addWidget(m_startupSoundLabel, 1, 0);
    files->addWidget(m_startupSoundBox, 1, 1);
    files->addWidget(m_browseStartupSoundButton, 1, 2);
    // The boxes' column takes all the spare width; the labels and the "..." buttons keep their
    // hinted width.
    files->setColumnStretch(1, 1);
    QVBoxLayout *inner = startColumn(m_frame, m_title, m_topLine);
    inner->addWidget(m_intro);
    inner->addWidget(m_soundsOffBox);
    inner->addLayout(files);
    finishColumn(this, m_frame, inner, m_bottomLine, m_applyButton);

    refresh();
    follow({m_soundsOffBox});
    // Each follow() call is given its own list: the check box in one, both path boxes in the
    // other.
    follow({m_messageSoundBox, m_startupSoundBox});
    connect(m_browseMessageSoundButton, &QPushButton::clicked, this, &SoundsPage::browseMessageSound);
    connect(m_browseStartupSoundButton, &QPushButton::clicked, this, &SoundsPage::browseStartupSound);
    connect(m_applyButton, &QPushButton::clicked, this, &SoundsPage::storeSettings);
}

void SoundsPage::browseMessageSound()
{
    browse(m_messageSoundBox);
}

void SoundsPage::browseStartupSound()
{
    browse(m_startupSoundBox);
}

void SoundsPage::storeSettings()
{
    (void)apply(); // apply() shows the operator its outcome
}

// Worked example: a box holding "C:/snd/new.wav" opens the dialog in "C:/snd". A relative path
// resolves against the working directory, and an empty box leaves the folder to the dialog.
void SoundsPage::browse(QLineEdit *box)
{
    // The dialog starts where the row's file is; a cancelled dialog leaves the box.
    const QString folder = box->text().isEmpty() ? QString() : QFileInfo(box->text()).absolutePath();
    // No caption, and the file types offered come from SoundSettings::Filter.
    const QString chosen = Dialogs::instance().openFile(QString(), folder, SoundSettings::Filter);
    if (!chosen.isEmpty())
        box->setText(QFileInfo(chosen).absoluteFilePath());
}

// The widening runs after the texts are set because widenForPath() measures the box's current
// text.
void SoundsPage::showValues(const Values &values)
{
    m_soundsOffBox->setChecked(values.soundsOff);
    m_messageSoundBox->setText(values.messageSound);
    m_startupSoundBox->setText(values.startupSound);
    widenForPath(m_messageSoundBox);
    widenForPath(m_startupSoundBox);
}

// The paths are taken as typed, with no check that the files exist.
void SoundsPage::takeValues(Values &values) const
{
    values.soundsOff = m_soundsOffBox->isChecked();
    values.messageSound = m_messageSoundBox->text();
    values.startupSound = m_startupSoundBox->text();
}
