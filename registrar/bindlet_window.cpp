/*
 * Sets up Bindlet's window with a painted icon and a bold, centered, clickable label. Clicking the
 * label runs the job with the command starter given at construction. Only a failed outcome raises
 * a message box, and it names the file whose copy failed.
 */
#include "registrar/bindlet_window.h"

#include "platform/dialogs.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

namespace Bindlet {

namespace {

// A box with an arrow going into it, drawn here so Bindlet ships no picture of its own.
QIcon installIcon()
{
    // Drawn at 32 by 32 pixels on a transparent fill. The box spans x 4 to 28 and y 15 to 29, and
    // the arrow's tip at (16, 21) reaches into the box.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 60, 20), 1.5));
    painter.setBrush(QColor(220, 170, 90));
    painter.drawRect(QRectF(4, 15, 24, 14));
    QPainterPath arrow;
    arrow.moveTo(13, 2);
    arrow.lineTo(19, 2);
    arrow.lineTo(19, 12);
    arrow.lineTo(24, 12);
    arrow.lineTo(16, 21);
    arrow.lineTo(8, 12);
    arrow.lineTo(13, 12);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(20, 70, 30), 1.5));
    painter.setBrush(QColor(90, 190, 80));
    painter.drawPath(arrow);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

BindletWindow::BindletWindow(BindletJob job, CommandStarter &starter, QWidget *parent)
    : QWidget(parent)
    , m_job(std::move(job))
    , m_starter(starter)
{
    // The window's object name is set to its roster key.
    setObjectName(QLatin1String(RosterKey));
    setWindowTitle(Caption);
    setWindowIcon(installIcon());
    // Its own font, not the link's underline.
    m_installLabel = WindowKit::named(new ClickLabel(LabelText, this), Controls::InstallLabel);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setBold(true);
    m_installLabel->setFont(font);
    m_installLabel->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_installLabel);
    resize(360, 120);
    connect(m_installLabel, &ClickLabel::clicked, this, &BindletWindow::runJob);
}

void BindletWindow::runJob()
{
    const BindletJob::Outcome outcome = m_job.run(m_starter);
    // The message is the fixed copy-failed text with the failed step's source file name appended.
    if (!outcome.ok)
        Dialogs::instance().message(BindletJob::ErrorTitle, BindletJob::CopyFailedText + outcome.failedFile,
                                    Dialogs::Icon::Critical, Dialogs::Buttons::Ok);
}

} // namespace Bindlet
