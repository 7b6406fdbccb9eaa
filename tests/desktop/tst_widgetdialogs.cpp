/*
 * Tests WidgetDialogs by driving the message boxes, input dialogs and file dialogs it opens.
 * Non-modal notifications are found through visibleBoxes() or dialogs.notification() and clicked
 * directly. Modal calls block in their own event loop, so whenModal() first queues a zero timer
 * that acts on the active modal widget and then closes it, letting the call return. cleanup()
 * closes any boxes a test left open. The last test makes the default locale Russian for the rest
 * of the run, so tests that depend on the default locale come before it.
 */
#include "desktop/translations.h"
#include "desktop/widgetdialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

// Every visible top-level QMessageBox, modal or not; closed boxes that are still waiting for
// deletion are hidden and so left out.
QList<QMessageBox *> visibleBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// Runs `act` on the modal dialog as soon as the modal call has opened it.
void whenModal(std::function<void(QWidget *)> act)
{
    // A zero timer fires on the first pass of an event loop, which during a modal call is the
    // nested loop the dialog runs. whenModal must therefore be called before the modal call.
    QTimer::singleShot(0, qApp, [act = std::move(act)] {
        // QPointer, since `act` may close the dialog and cause its deletion.
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        act(modal);
        // A failed check inside `act` must not leave the test waiting on the box.
        if (modal && modal->isVisible())
            modal->close();
    });
}

} // namespace

class TestWidgetDialogs : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void notifyReturnsAtOnceWithBoxOpen();
    void notifySameKindUpdatesOpenBox();
    void notifyOtherKindsOpenTheirOwnBoxes();
    void notifyWithoutKindMergesOnlyIdenticalBoxes();
    void closedNotificationMakesRoomForNext();
    void openNotificationsEndWithDialogs();

    void messageAnswersClickedButton_data();
    void messageAnswersClickedButton();
    void messageClosedByEscape_data();
    void messageClosedByEscape();

    void inputAnswersTextOrEmptyOnCancel_data();
    void inputAnswersTextOrEmptyOnCancel();
    void inputShowsItsTitleWhole_data();
    void inputShowsItsTitleWhole();
    void boxesHaveTheCloseButtonAlone_data();
    void boxesHaveTheCloseButtonAlone();

    void askAnswersOnceTheBoxIsGone_data();
    void askAnswersOnceTheBoxIsGone();
    void fileDialogNamesFileKindsInRussian();
    // Last: it makes the program's language Russian for the rest of the run.
    void fileDialogShowsSizesAndDatesInTheInterfaceLanguage();
};

void TestWidgetDialogs::cleanup()
{
    // close() hides each box at once; boxes with WA_DeleteOnClose are deleted later.
    for (QMessageBox *box : visibleBoxes())
        box->close();
    QTRY_VERIFY(visibleBoxes().isEmpty());
}

void TestWidgetDialogs::notifyReturnsAtOnceWithBoxOpen()
{
    // A zero timer fires only when an event loop runs: inside notify() it would
    // mean a nested loop (an exec()), and it closes the box so the test ends.
    QObject guard;
    // True only while notify() runs; the timer copies it into loopRanInside.
    bool notifying = true;
    bool loopRanInside = false;
    // The timer also closes the box, so the test still ends even if notify() did block in a loop.
    QTimer::singleShot(0, &guard, [&] {
        loopRanInside = notifying;
        for (QMessageBox *box : visibleBoxes())
            box->close();
    });
    WidgetDialogs dialogs;
    dialogs.notify(QString(), QStringLiteral("Связь с сервером потеряна"), Dialogs::Icon::Warning,
                   QStringLiteral("link"));
    notifying = false;
    // The timer has not fired, so notify() returned without running an event loop.
    QVERIFY(!loopRanInside);

    const QList<QMessageBox *> boxes = visibleBoxes();
    QCOMPARE(boxes.size(), 1);
    QMessageBox *box = boxes.first();
    // The same box is found again by its kind.
    QCOMPARE(box, dialogs.notification(QStringLiteral("link")));
    // An empty title falls back to the program's title.
    QCOMPARE(box->windowTitle(), Dialogs::programTitle());
    QCOMPARE(box->text(), QStringLiteral("Связь с сервером потеряна"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    // The box is deleted when closed, does not quit the program when it is the last window, and
    // does not block the rest of the program.
    QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!box->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(box->windowModality() != Qt::ApplicationModal);
}

void TestWidgetDialogs::notifySameKindUpdatesOpenBox()
{
    WidgetDialogs dialogs;
    dialogs.notify(QStringLiteral("Сервер"), QStringLiteral("Разрыв 1"), Dialogs::Icon::Information,
                   QStringLiteral("link"));
    // A QPointer would turn null if the box were deleted and replaced, which a plain pointer would
    // not show.
    QPointer<QMessageBox> first = dialogs.notification(QStringLiteral("link"));
    QVERIFY(first);

    dialogs.notify(QStringLiteral("Сервер 2"), QStringLiteral("Разрыв 2"), Dialogs::Icon::Critical,
                   QStringLiteral("link"));
    // Still one box: the second notify() changed the first one in place, replacing its title, text
    // and icon.
    QCOMPARE(visibleBoxes().size(), 1);
    QCOMPARE(dialogs.notification(QStringLiteral("link")), first.data());
    QCOMPARE(first->windowTitle(), QStringLiteral("Сервер 2"));
    QCOMPARE(first->text(), QStringLiteral("Разрыв 2"));
    QCOMPARE(first->icon(), QMessageBox::Critical);
}

void TestWidgetDialogs::notifyOtherKindsOpenTheirOwnBoxes()
{
    WidgetDialogs dialogs;
    dialogs.notify(QString(), QStringLiteral("a"), Dialogs::Icon::Information, QStringLiteral("link"));
    dialogs.notify(QString(), QStringLiteral("b"), Dialogs::Icon::Information, QStringLiteral("feed"));
    dialogs.notify(QString(), QStringLiteral("c"), Dialogs::Icon::Information, QStringLiteral("link"));

    // There is one box per kind: the second "link" call reused the first box, so three calls leave
    // two boxes.
    QCOMPARE(visibleBoxes().size(), 2);
    QCOMPARE(dialogs.notification(QStringLiteral("link"))->text(), QStringLiteral("c"));
    QCOMPARE(dialogs.notification(QStringLiteral("feed"))->text(), QStringLiteral("b"));
}

void TestWidgetDialogs::notifyWithoutKindMergesOnlyIdenticalBoxes()
{
    WidgetDialogs dialogs;
    // With an empty kind, repeats of the same title and text land in one box.
    for (int i = 0; i < 3; ++i)
        dialogs.notify(QString(), QStringLiteral("Нет связи"), Dialogs::Icon::Warning, QString());
    QCOMPARE(visibleBoxes().size(), 1);
    // The three-argument lookup finds the box by its text.
    QVERIFY(dialogs.notification(QString(), QString(), QStringLiteral("Нет связи")));

    dialogs.notify(QString(), QStringLiteral("Другой текст"), Dialogs::Icon::Warning, QString());
    dialogs.notify(QStringLiteral("Другой заголовок"), QStringLiteral("Нет связи"), Dialogs::Icon::Warning,
                   QString());
    // A different text, or a different title, each opens a new box: three in all.
    QCOMPARE(visibleBoxes().size(), 3);
}

void TestWidgetDialogs::closedNotificationMakesRoomForNext()
{
    WidgetDialogs dialogs;
    dialogs.notify(QString(), QStringLiteral("1"), Dialogs::Icon::Information, QStringLiteral("link"));
    QPointer<QMessageBox> first = dialogs.notification(QStringLiteral("link"));
    QVERIFY(first);

    QTest::mouseClick(first->button(QMessageBox::Ok), Qt::LeftButton);
    QVERIFY(!first->isVisible());
    // Deletion is deferred, so the pointer turns null only once the event loop has run.
    QTRY_VERIFY(first.isNull()); // deleted, not only hidden
    // The closed box no longer answers for its kind, so the next notify() opens a fresh one.
    QCOMPARE(dialogs.notification(QStringLiteral("link")), nullptr);

    dialogs.notify(QString(), QStringLiteral("2"), Dialogs::Icon::Information, QStringLiteral("link"));
    const QList<QMessageBox *> boxes = visibleBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first()->text(), QStringLiteral("2"));
}

void TestWidgetDialogs::openNotificationsEndWithDialogs()
{
    QPointer<QMessageBox> box;
    {
        WidgetDialogs dialogs;
        dialogs.notify(QString(), QStringLiteral("1"), Dialogs::Icon::Information, QStringLiteral("link"));
        box = dialogs.notification(QStringLiteral("link"));
        QVERIFY(box);
    }
    // Destroying WidgetDialogs at the end of the scope deleted the open box at once, without an
    // event loop turn.
    QVERIFY(box.isNull());
}

void TestWidgetDialogs::messageAnswersClickedButton_data()
{
    QTest::addColumn<Dialogs::Buttons>("buttons");
    QTest::addColumn<QMessageBox::StandardButtons>("shownButtons");
    QTest::addColumn<QMessageBox::StandardButton>("click");
    QTest::addColumn<Dialogs::Button>("answer");

    const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
    const QMessageBox::StandardButtons okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    // Each row gives the Dialogs button set, the standard buttons the box must show, the button
    // clicked and the answer message() must return.
    QTest::newRow("ok") << Dialogs::Buttons::Ok << QMessageBox::StandardButtons(QMessageBox::Ok)
                        << QMessageBox::Ok << Dialogs::Button::Ok;
    QTest::newRow("ok cancel: ok") << Dialogs::Buttons::OkCancel << okCancel << QMessageBox::Ok
                                   << Dialogs::Button::Ok;
    QTest::newRow("ok cancel: cancel")
        << Dialogs::Buttons::OkCancel << okCancel << QMessageBox::Cancel << Dialogs::Button::Cancel;
    QTest::newRow("yes no: yes") << Dialogs::Buttons::YesNo << yesNo << QMessageBox::Yes
                                 << Dialogs::Button::Yes;
    QTest::newRow("yes no: no") << Dialogs::Buttons::YesNo << yesNo << QMessageBox::No << Dialogs::Button::No;
    QTest::newRow("yes no cancel: cancel") << Dialogs::Buttons::YesNoCancel << (yesNo | QMessageBox::Cancel)
                                           << QMessageBox::Cancel << Dialogs::Button::Cancel;
}

void TestWidgetDialogs::messageAnswersClickedButton()
{
    QFETCH(Dialogs::Buttons, buttons);
    QFETCH(QMessageBox::StandardButtons, shownButtons);
    QFETCH(QMessageBox::StandardButton, click);
    QFETCH(Dialogs::Button, answer);

    // Set only if every check inside the dialog ran to the end.
    bool checked = false;
    whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), Dialogs::programTitle());
        QCOMPARE(box->text(), QStringLiteral("Выключить компьютер?"));
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->standardButtons(), shownButtons);
        checked = true;
        // The click answers the box and ends message()'s nested loop.
        QTest::mouseClick(box->button(click), Qt::LeftButton);
    });
    WidgetDialogs dialogs;
    QCOMPARE(
        dialogs.message(QString(), QStringLiteral("Выключить компьютер?"), Dialogs::Icon::Question, buttons),
        answer);
    QVERIFY(checked);
}

void TestWidgetDialogs::messageClosedByEscape_data()
{
    QTest::addColumn<Dialogs::Buttons>("buttons");
    QTest::addColumn<Dialogs::Button>("answer");

    // Escape gives the box's cancelling answer: Ok when it stands alone, otherwise Cancel, or No
    // when there is no Cancel.
    QTest::newRow("ok") << Dialogs::Buttons::Ok << Dialogs::Button::Ok;
    QTest::newRow("ok cancel") << Dialogs::Buttons::OkCancel << Dialogs::Button::Cancel;
    QTest::newRow("yes no") << Dialogs::Buttons::YesNo << Dialogs::Button::No;
    QTest::newRow("yes no cancel") << Dialogs::Buttons::YesNoCancel << Dialogs::Button::Cancel;
}

void TestWidgetDialogs::messageClosedByEscape()
{
    QFETCH(Dialogs::Buttons, buttons);
    QFETCH(Dialogs::Button, answer);

    // A given title is used as it is, unlike the empty ones elsewhere that fall back to the
    // program's title.
    whenModal([](QWidget *modal) {
        QCOMPARE(modal->windowTitle(), QStringLiteral("Вопрос"));
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    WidgetDialogs dialogs;
    QCOMPARE(dialogs.message(QStringLiteral("Вопрос"), QStringLiteral("?"), Dialogs::Icon::Question, buttons),
             answer);
}

void TestWidgetDialogs::inputAnswersTextOrEmptyOnCancel_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("answer");

    // An empty typed value means the default text is left untouched.
    QTest::newRow("typed, ok") << QStringLiteral("123456") << true << QStringLiteral("123456");
    QTest::newRow("default kept, ok") << QString() << true << QStringLiteral("5190");
    QTest::newRow("typed, cancel") << QStringLiteral("123456") << false << QString();
}

void TestWidgetDialogs::inputAnswersTextOrEmptyOnCancel()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(QString, answer);

    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), Dialogs::programTitle());
        QCOMPARE(dialog->labelText(), QStringLiteral("Введите порт"));
        QCOMPARE(dialog->textValue(), QStringLiteral("5190"));
        // The default is cleared first, so the typed text replaces it rather than being added to
        // it.
        if (!typed.isEmpty()) {
            auto *edit = dialog->findChild<QLineEdit *>();
            QVERIFY(edit);
            edit->clear();
            QTest::keyClicks(edit, typed);
        }
        auto *buttonBox = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttonBox);
        // Cancel yields an empty string whatever was typed.
        QTest::mouseClick(buttonBox->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    WidgetDialogs dialogs;
    QCOMPARE(dialogs.input(QString(), QStringLiteral("Введите порт"), QStringLiteral("5190")), answer);
}

void TestWidgetDialogs::inputShowsItsTitleWhole_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prompt");
    // A prompt as long as the title, as the visible list asks; and a title far longer.
    QTest::newRow("visible list") << QStringLiteral("Введите номер") << QStringLiteral("Введите номер");
    QTest::newRow("long title") << QStringLiteral("Введите номер пользователя для списка рассылки")
                                << QStringLiteral("Номер");
}

void TestWidgetDialogs::inputShowsItsTitleWhole()
{
    QFETCH(QString, title);
    QFETCH(QString, prompt);
    int width = 0;
    int need = 0;
    whenModal([&](QWidget *modal) {
        // Measures only once the dialog is shown.
        QTRY_VERIFY(modal->isVisible());
        QFont bold = modal->font();
        bold.setBold(true);
        // The title's text and at least an icon and three buttons of the title bar.
        need = QFontMetrics(bold).horizontalAdvance(title) +
               3 * modal->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, modal);
        // For example, a 300 px bold title with a 20 px title bar height gives a need of 300 +
        // 3*20 = 360 px, and the dialog must be at least that wide.
        width = modal->width();
        // Closing rejects the dialog, so input() returns an empty string.
        modal->close();
    });
    WidgetDialogs dialogs;
    QCOMPARE(dialogs.input(title, prompt, QString()), QString());
    QVERIFY2(width >= need,
             qPrintable(QStringLiteral("%1 px wide, its title needs %2").arg(width).arg(need)));
}

void TestWidgetDialogs::boxesHaveTheCloseButtonAlone_data()
{
    QTest::addColumn<int>("kind"); // 0 message, 1 input, 2 notification
    QTest::newRow("message") << 0;
    QTest::newRow("input") << 1;
    QTest::newRow("notification") << 2;
}

void TestWidgetDialogs::boxesHaveTheCloseButtonAlone()
{
    QFETCH(int, kind);
    Qt::WindowFlags flags;
    // Records the flags and closes the box, which for the modal kinds also ends the call.
    const auto look = [&flags](QWidget *box) {
        flags = box->windowFlags();
        box->close();
    };
    WidgetDialogs dialogs;
    // A notification is not modal and is already open when notify() returns, so it is inspected
    // directly; the other kinds go through whenModal.
    if (kind == 2) {
        dialogs.notify(QString(), QStringLiteral("Адрес не настроен"), Dialogs::Icon::Information, QString());
        QMessageBox *box = dialogs.notification(QString(), QString(), QStringLiteral("Адрес не настроен"));
        QVERIFY(box);
        look(box);
    } else {
        whenModal(look);
        if (kind == 0)
            dialogs.message(QString(), QStringLiteral("Адрес не настроен"), Dialogs::Icon::Information,
                            Dialogs::Buttons::Ok);
        else
            dialogs.input(QStringLiteral("Введите номер"), QStringLiteral("Введите номер"), QString());
    }
    // CustomizeWindowHint makes the title bar show only the hinted buttons: close, without
    // minimize or maximize.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
}

void TestWidgetDialogs::askAnswersOnceTheBoxIsGone_data()
{
    // Stored as ints, since the two columns take values from different enums.
    QTest::addColumn<int>("button"); // the box's button clicked; NoButton: closed by Escape
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << int(Dialogs::Button::Yes);
    QTest::newRow("No") << int(QMessageBox::No) << int(Dialogs::Button::No);
    QTest::newRow("closed") << int(QMessageBox::NoButton) << int(Dialogs::Button::No);
}

void TestWidgetDialogs::askAnswersOnceTheBoxIsGone()
{
    QFETCH(int, button);
    QFETCH(int, answer);
    WidgetDialogs dialogs;
    QList<Dialogs::Button> answers;
    bool boxGone = false;
    dialogs.ask(QStringLiteral("Помощь"), QStringLiteral("Пройти обучение?"), Dialogs::Icon::Question,
                Dialogs::Buttons::YesNo, [&](Dialogs::Button answered) {
                    // Checked at the moment of the answer: the box must already be hidden by then.
                    boxGone = visibleBoxes().isEmpty();
                    answers.append(answered);
                });
    // It has returned at once, the box open and no answer yet.
    QCOMPARE(visibleBoxes().size(), 1);
    QMessageBox *box = visibleBoxes().first();
    QCOMPARE(box->windowTitle(), QStringLiteral("Помощь"));
    QVERIFY(answers.isEmpty());
    // Closing without a button counts as No.
    if (button == QMessageBox::NoButton)
        box->close();
    else
        QTest::mouseClick(box->button(QMessageBox::StandardButton(button)), Qt::LeftButton);
    // The answer arrives only after the box closes, through the event loop, and exactly once.
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(int(answers.first()), answer);
    QVERIFY(boxGone);
}

void TestWidgetDialogs::fileDialogNamesFileKindsInRussian()
{
    WidgetDialogs dialogs;
    const QString folder = QDir::tempPath();
    // The folder path is copied into the lambda, which runs while openFile() waits.
    whenModal([folder](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Выберите файл"));
        // Canonical paths, so symbolic links in the temporary path do not fail the comparison.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(folder).canonicalPath());
        QAbstractFileIconProvider *kinds = dialog->iconProvider();
        QVERIFY(kinds);
        // The dialog's icon provider must name kinds in Russian, for a folder and for a file.
        QCOMPARE(kinds->type(QFileInfo(folder)), QStringLiteral("Папка"));
        QCOMPARE(kinds->type(QFileInfo(QStringLiteral("/tmp/ответ.txt"))), QStringLiteral("Файл txt"));
    });
    // Closed by whenModal, the dialog yields no file, so openFile() returns an empty string.
    QCOMPARE(dialogs.openFile(QStringLiteral("Выберите файл"), folder, QString()), QString());
}

void TestWidgetDialogs::fileDialogShowsSizesAndDatesInTheInterfaceLanguage()
{
    // Whatever the machine's own language (CTest gives it none): the program's.
    QVERIFY(useRussianLocale());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("ответ.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 2048 bytes, whose size the dialog must show as the Russian locale formats it.
        QCOMPARE(file.write(QByteArray(2048, 'a')), qint64(2048));
        // Written out before the time is set, so that no later write of buffered data moves the
        // modification time again.
        QVERIFY(file.flush());
        QVERIFY(
            file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
    }
    // A default-built QLocale, which is Russian after useRussianLocale().
    const QLocale russian;
    QCOMPARE(russian.language(), QLocale::Russian);
    WidgetDialogs dialogs;
    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(view);
        QAbstractItemModel *model = view->model();
        QModelIndex row;
        // The model fills in the folder in the background, so the test keeps looking for the
        // file's row for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((row =
                                      [&] {
                                          const QModelIndexList found = model->match(
                                              model->index(0, 0, view->rootIndex()), Qt::DisplayRole,
                                              QStringLiteral("ответ.txt"), 1, Qt::MatchExactly);
                                          return found.value(0);
                                      }())
                                     .isValid(),
                                 20000);
        // In QFileSystemModel, column 1 holds the size and column 3 the modification time.
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Размер"));
        QCOMPARE(model->index(row.row(), 1, row.parent()).data().toString(), russian.formattedDataSize(2048));
        QCOMPARE(model->index(row.row(), 3, row.parent()).data().toString(),
                 russian.toString(QDateTime(QDate(2024, 3, 5), QTime(14, 7)), QLocale::ShortFormat));
    });
    // The dialog is closed with nothing chosen, so openFile() again returns an empty string.
    QCOMPARE(dialogs.openFile(QStringLiteral("Выберите файл"), folder.path(), QString()), QString());
}

QTEST_MAIN(TestWidgetDialogs)
#include "tst_widgetdialogs.moc"
