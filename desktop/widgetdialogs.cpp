#include "desktop/widgetdialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QStyle>

#include <algorithm>

namespace {

QString shownTitle(const QString &title)
{
    return title.isEmpty() ? Dialogs::programTitle() : title;
}

QMessageBox::Icon boxIcon(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::NoIcon:
        return QMessageBox::NoIcon;
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(Dialogs::Buttons buttons)
{
    switch (buttons) {
    case Dialogs::Buttons::Ok:
        return QMessageBox::Ok;
    case Dialogs::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Dialogs::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Dialogs::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// The answer of a box closed without a button: its refusing button.
Dialogs::Button closedAnswer(Dialogs::Buttons buttons)
{
    switch (buttons) {
    case Dialogs::Buttons::Ok:
        return Dialogs::Button::Ok;
    case Dialogs::Buttons::YesNo:
        return Dialogs::Button::No;
    case Dialogs::Buttons::OkCancel:
    case Dialogs::Buttons::YesNoCancel:
        return Dialogs::Button::Cancel;
    }
    return Dialogs::Button::Cancel;
}

// A box must not end the program when it is the last window closed, as when
// the main window hides in the tray.
void keepProgramOnClose(QWidget *window)
{
    window->setAttribute(Qt::WA_QuitOnClose, false);
}

// A box is answered, not minimized or maximized: its title bar has the close button alone.
void boxTitleBar(QWidget *box)
{
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint);
}

// An input box at least as wide as its title, with room for the title bar's icon and
// buttons. The box sizes itself to its layout, so the text line is what widens it.
void wideForTitle(QInputDialog *box)
{
    QFont font = box->font();
    font.setBold(true);
    const int need = QFontMetrics(font).horizontalAdvance(box->windowTitle()) +
                     4 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    if (auto *line = box->findChild<QLineEdit *>())
        line->setMinimumWidth(std::max(line->minimumSizeHint().width(), need));
}

// The kinds of files in the file dialog's list. Qt's Russian translations leave them in
// English ("Folder", "txt File").
class RussianFileTypes : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QStringLiteral("Диск");
        if (info.isDir())
            return QStringLiteral("Папка");
        if (info.suffix().isEmpty())
            return QStringLiteral("Файл");
        return QStringLiteral("Файл %1").arg(info.suffix());
    }
};

// The file list's sizes and dates in the program's language: the toolkit's file model
// writes them in the machine's, which the program does not follow.
class InterfaceLanguageFiles : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files ||
            (index.column() != SizeColumn && index.column() != DateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == SizeColumn)
            return files->isDir(source) ? QIdentityProxyModel::data(index, role)
                                        : QVariant(QLocale().formattedDataSize(files->size(source)));
        const QDateTime changed = files->lastModified(source);
        return changed.isValid() ? QVariant(QLocale().toString(changed, QLocale::ShortFormat)) : QVariant();
    }

private:
    static constexpr int SizeColumn = 1;
    static constexpr int DateColumn = 3;
};

} // namespace

WidgetDialogs::~WidgetDialogs()
{
    for (const QPointer<QMessageBox> &box : std::as_const(m_notifications))
        delete box.data();
}

namespace {

Dialogs::Button answerOf(int result, Dialogs::Buttons buttons)
{
    switch (result) {
    case QMessageBox::Ok:
        return Dialogs::Button::Ok;
    case QMessageBox::Cancel:
        return Dialogs::Button::Cancel;
    case QMessageBox::Yes:
        return Dialogs::Button::Yes;
    case QMessageBox::No:
        return Dialogs::Button::No;
    default:
        return closedAnswer(buttons);
    }
}

} // namespace

Dialogs::Button WidgetDialogs::message(const QString &title, const QString &text, Icon icon, Buttons buttons)
{
    QMessageBox box(boxIcon(icon), shownTitle(title), text, boxButtons(buttons),
                    QApplication::activeWindow());
    boxTitleBar(&box);
    keepProgramOnClose(&box);
    return answerOf(box.exec(), buttons);
}

void WidgetDialogs::ask(const QString &title, const QString &text, Icon icon, Buttons buttons,
                        std::function<void(Button)> answered)
{
    auto *box = new QMessageBox(boxIcon(icon), shownTitle(title), text, boxButtons(buttons),
                                QApplication::activeWindow());
    boxTitleBar(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    keepProgramOnClose(box);
    // finished() comes once the box has gone, whichever way it was closed.
    QObject::connect(box, &QMessageBox::finished, box, [answered = std::move(answered), buttons](int result) {
        if (answered)
            answered(answerOf(result, buttons));
    });
    box->open();
}

void WidgetDialogs::notify(const QString &title, const QString &text, Icon icon, const QString &kind)
{
    m_notifications.removeIf([](const auto &entry) { return entry.value().isNull(); });

    const QString key = notificationKey(kind, title, text);
    QPointer<QMessageBox> &box = m_notifications[key];
    if (box) {
        box->setWindowTitle(shownTitle(title));
        box->setText(text);
        box->setIcon(boxIcon(icon));
        box->raise();
        return;
    }

    // No parent: a box from a socket event must not block the operator's windows,
    // and open() returns at once.
    box = new QMessageBox(boxIcon(icon), shownTitle(title), text, QMessageBox::Ok);
    boxTitleBar(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    keepProgramOnClose(box);
    box->open();
}

QString WidgetDialogs::input(const QString &title, const QString &prompt, const QString &defaultText)
{
    QInputDialog dialog(QApplication::activeWindow());
    keepProgramOnClose(&dialog);
    dialog.setWindowTitle(shownTitle(title));
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    boxTitleBar(&dialog);
    wideForTitle(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

QString WidgetDialogs::openFile(const QString &title, const QString &directory, const QString &filter)
{
    RussianFileTypes types; // outlives the dialog, which uses it
    QFileDialog dialog(QApplication::activeWindow(), shownTitle(title), directory, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    keepProgramOnClose(&dialog);
    dialog.setIconProvider(&types);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new InterfaceLanguageFiles(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QMessageBox *WidgetDialogs::notification(const QString &kind, const QString &title, const QString &text) const
{
    return m_notifications.value(notificationKey(kind, title, text)).data();
}

QString WidgetDialogs::notificationKey(const QString &kind, const QString &title, const QString &text)
{
    if (!kind.isEmpty())
        return QLatin1Char('k') + kind;
    return QLatin1Char('t') + shownTitle(title) + QChar(0) + text;
}
