// The program's real message boxes and file dialogs (offscreen, Qt's own widget
// dialogs), driven as a user drives them: a button clicked, Enter, Escape, the
// box closed. Qt's own texts are Russian, and each box lies over the window
// that asked. A told box stands while the program goes on.
#include <QtTest>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <functional>

#include "app/QtTranslation.h"
#include "app/ui/QtPrompts.h"

namespace {
// Watches for modal widgets while it lives: the first one shown is handed to
// `act`; any later one, or the first still open seconds after, is noted and
// rejected, so that the test fails instead of hanging on it.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget *)> act) : act(std::move(act))
    {
        QObject::connect(&poll, &QTimer::timeout, [this] { step(); });
        poll.start(10);
    }
    bool acted() const { return done; }
    QStringList unexpected;

private:
    void step()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (w == handled && sinceActed.elapsed() < 5000)
            return;
        if (done) {
            auto *box = qobject_cast<QMessageBox *>(w);
            unexpected << (w == handled ? QStringLiteral("still open: ") : QString())
                              + (box ? box->text() : w->windowTitle());
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
            return;
        }
        done = true;
        handled = w;
        sinceActed.start();
        act(w);
    }
    QTimer poll;
    QElapsedTimer sinceActed;
    std::function<void(QWidget *)> act;
    QPointer<QWidget> handled;
    bool done = false;
};

// A key as a user presses it: to the widget that has the focus.
void press(QWidget *dialog, Qt::Key key)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog, key);
}

// A box answered as the rows say: "Enter", "Escape", "close" (its window
// closed), or the text of the button to click.
void answer(QMessageBox *box, const QString &action)
{
    if (action == "Enter")
        press(box, Qt::Key_Return);
    else if (action == "Escape")
        press(box, Qt::Key_Escape);
    else if (action == "close")
        box->close();
    else
        for (QAbstractButton *b : box->buttons())
            if (b->text() == action)
                b->click();
}

QStringList sortedTexts(const QList<QAbstractButton *> &buttons)
{
    QStringList texts;
    for (const QAbstractButton *b : buttons)
        texts << b->text();
    texts.sort();
    return texts;
}

const QString Text = QStringLiteral("Файл График.txt будет удален");

// The box with this text that stands now; null when none.
QMessageBox *standingBox(const QString &text)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}
}

class TestQtPrompts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void boxes_data();
    void boxes();
    void toldBoxStands_data();
    void toldBoxStands();
    void toldBoxesOverTheirWindow();
    void fileDialogs_data();
    void fileDialogs();

private:
    // Who is active when a box is asked for: "panel", "graph", "graph hidden"
    // (a window that hid itself: the panel takes the box) or "none shown".
    QWidget *arrange(const QString &active);

    QWidget panel;
    QWidget graph;
    QtPrompts prompts;
};

void TestQtPrompts::initTestCase()
{
    // Without the catalogue the program runs with Qt's English texts.
    QTemporaryDir empty;
    QVERIFY(!installQtRussian(*qApp, empty.path()));
    {
        QMessageBox box(QMessageBox::Warning, QString(), Text, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("Cancel"));
    }
    QVERIFY2(installQtRussian(*qApp), "qtbase_ru.qm: install qt6-translations-l10n (scripts/deps.sh)");
    // As windeployqt leaves them in a deployed program's folder: one qt_ru.qm.
    QTemporaryDir deployed;
    QVERIFY(QFile::copy(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm",
                        deployed.filePath("qt_ru.qm")));
    QVERIFY(installQtRussian(*qApp, deployed.path()));

    panel.setWindowTitle("Панель");
    graph.setWindowTitle("График");
    panel.resize(150, 200);
    graph.setGeometry(300, 100, 400, 300);
    prompts.setMainWindow(&panel);
}

QWidget *TestQtPrompts::arrange(const QString &active)
{
    panel.setVisible(active != "none shown");
    graph.setVisible(active != "none shown" && active != "panel");
    QWidget *const target = active == "graph" || active == "graph hidden" ? &graph : &panel;
    if (target->isVisible()) {
        target->activateWindow();
        if (!QTest::qWaitForWindowActive(target))
            return nullptr;
    }
    if (active == "graph hidden")
        graph.hide();
    if (active == "none shown")
        return nullptr;
    return active == "graph" ? &graph : &panel;
}

void TestQtPrompts::boxes_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("action");     // a button's text, "Enter", "Escape" or "close"
    QTest::addColumn<QVariant>("result");    // none for message and error
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("active");

    const int warning = QMessageBox::Warning;
    const QStringList ok{"OK"};
    const QStringList okCancel{"OK", "Отмена"};
    const QStringList yesNo{"&Да", "&Нет"};
    const QStringList okNo{"&Нет", "OK"};
    QTest::newRow("message OK") << "message" << "OK" << QVariant() << warning << ok << "panel";
    QTest::newRow("message Escape") << "message" << "Escape" << QVariant() << warning << ok << "graph";
    QTest::newRow("error OK") << "error" << "OK" << QVariant() << int(QMessageBox::Critical) << ok << "graph";
    QTest::newRow("error, no window shown") << "error" << "Enter" << QVariant() << int(QMessageBox::Critical) << ok
                                            << "none shown";
    QTest::newRow("confirm OK") << "confirm" << "OK" << QVariant(true) << warning << okCancel << "graph";
    QTest::newRow("confirm Enter") << "confirm" << "Enter" << QVariant(true) << warning << okCancel << "panel";
    QTest::newRow("confirm Отмена") << "confirm" << "Отмена" << QVariant(false) << warning << okCancel << "graph";
    QTest::newRow("confirm Escape") << "confirm" << "Escape" << QVariant(false) << warning << okCancel << "panel";
    QTest::newRow("confirm closed") << "confirm" << "close" << QVariant(false) << warning << okCancel
                                    << "graph hidden";
    QTest::newRow("warnOk OK") << "warnOk" << "OK" << QVariant(true) << warning << ok << "graph";
    QTest::newRow("warnOk Enter") << "warnOk" << "Enter" << QVariant(true) << warning << ok << "panel";
    QTest::newRow("warnOk Escape") << "warnOk" << "Escape" << QVariant(false) << warning << ok << "graph";
    QTest::newRow("warnOk closed") << "warnOk" << "close" << QVariant(false) << warning << ok << "panel";
    const int question = QMessageBox::Question;
    QTest::newRow("askYesNo Да") << "askYesNo" << "&Да" << QVariant(true) << question << yesNo << "graph";
    QTest::newRow("askYesNo Enter") << "askYesNo" << "Enter" << QVariant(true) << question << yesNo << "panel";
    QTest::newRow("askYesNo Нет") << "askYesNo" << "&Нет" << QVariant(false) << question << yesNo << "panel";
    QTest::newRow("askYesNo Escape") << "askYesNo" << "Escape" << QVariant(false) << question << yesNo << "graph";
    QTest::newRow("askYesNo closed") << "askYesNo" << "close" << QVariant(false) << question << yesNo
                                     << "graph hidden";
    QTest::newRow("warnOkNo OK") << "warnOkNo" << "OK" << QVariant(true) << warning << okNo << "graph";
    QTest::newRow("warnOkNo Enter") << "warnOkNo" << "Enter" << QVariant(true) << warning << okNo << "panel";
    QTest::newRow("warnOkNo Нет") << "warnOkNo" << "&Нет" << QVariant(false) << warning << okNo << "graph";
    QTest::newRow("warnOkNo Escape") << "warnOkNo" << "Escape" << QVariant(false) << warning << okNo << "panel";
    QTest::newRow("warnOkNo closed") << "warnOkNo" << "close" << QVariant(false) << warning << okNo << "panel";
}

void TestQtPrompts::boxes()
{
    QFETCH(QString, method);
    QFETCH(QString, action);
    QFETCH(QVariant, result);
    QFETCH(int, icon);
    QFETCH(QStringList, buttons);
    QFETCH(QString, active);

    QWidget *const owner = arrange(active);
    QVERIFY(active == "none shown" || owner);
    QString text;
    int shownIcon = -1;
    QStringList shownButtons;
    QWidget *parent = &graph;   // anything but the expected one
    ModalDriver driver([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return;
        text = box->text();
        shownIcon = box->icon();
        shownButtons = sortedTexts(box->buttons());
        parent = box->parentWidget();
        answer(box, action);
    });

    QVariant answer;
    if (method == "message")
        prompts.message(Text);
    else if (method == "error")
        prompts.error(Text);
    else if (method == "confirm")
        answer = prompts.confirm(Text);
    else if (method == "warnOk")
        answer = prompts.warnOk(Text);
    else if (method == "askYesNo")
        answer = prompts.askYesNo(Text);
    else if (method == "warnOkNo")
        answer = prompts.warnOkNo(Text);

    QVERIFY(driver.acted());
    QCOMPARE(driver.unexpected, QStringList());
    QCOMPARE(answer, result);
    QCOMPARE(text, Text);
    QCOMPARE(shownIcon, icon);
    QCOMPARE(shownButtons, buttons);
    QCOMPARE(parent, owner);
}

// A told box (the timers' boxes) is the same box, left standing: the call
// returns at once, events and timers run while it stands, and the program
// learns when the user has closed it; the box is then gone.
void TestQtPrompts::toldBoxStands_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("action");   // "OK", "Enter", "Escape" or "close"
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("active");
    const int error = int(BoxKind::Error);
    const int critical = QMessageBox::Critical;
    QTest::newRow("error OK") << error << "OK" << critical << "panel";
    QTest::newRow("error Escape") << error << "Escape" << critical << "graph";
    QTest::newRow("error closed, no window shown") << error << "close" << critical << "none shown";
    QTest::newRow("message Enter") << int(BoxKind::Message) << "Enter" << int(QMessageBox::Warning) << "graph";
}

void TestQtPrompts::toldBoxStands()
{
    QFETCH(int, kind);
    QFETCH(QString, action);
    QFETCH(int, icon);
    QFETCH(QString, active);

    QWidget *const owner = arrange(active);
    QVERIFY(active == "none shown" || owner);
    int closed = 0;
    prompts.tell(BoxKind(kind), Text, [&] { ++closed; });

    QPointer<QMessageBox> box = standingBox(Text);
    QVERIFY(box);
    QCOMPARE(int(box->icon()), icon);
    QCOMPARE(sortedTexts(box->buttons()), QStringList{"OK"});
    QCOMPARE(box->parentWidget(), owner);
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QTRY_VERIFY(ticks >= 5);
    QVERIFY(box && box->isVisible());
    QCOMPARE(closed, 0);

    answer(box, action);
    QTRY_VERIFY(!box);
    QCOMPARE(closed, 1);
}

// A box told while another stands over the panel goes over the panel too,
// not over the other box: answering one leaves the other standing.
void TestQtPrompts::toldBoxesOverTheirWindow()
{
    QVERIFY(arrange("panel"));
    int firstClosed = 0, secondClosed = 0;
    prompts.tell(BoxKind::Error, "Первый", [&] { ++firstClosed; });
    QPointer<QMessageBox> first = standingBox("Первый");
    QVERIFY(first);
    first->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), first.data());
    prompts.tell(BoxKind::Error, "Второй", [&] { ++secondClosed; });
    QPointer<QMessageBox> second = standingBox("Второй");
    QVERIFY(second);
    QCOMPARE(first->parentWidget(), &panel);
    QCOMPARE(second->parentWidget(), &panel);

    first->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!first);
    QCOMPARE(firstClosed, 1);
    QTest::qWait(50);
    QVERIFY(second && second->isVisible());
    QCOMPARE(secondClosed, 0);
    second->close();
    QTRY_VERIFY(!second);
    QCOMPARE(secondClosed, 1);
}

void TestQtPrompts::fileDialogs_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("action");   // "accept" (the button), "Enter", "typed", "Escape", "close"
    QTest::addColumn<QString>("chosen");   // the file returned, empty: cancelled
    QTest::addColumn<QString>("active");

    // 0503.txt exists in the folder, 0603.txt does not.
    QTest::newRow("open, accepted") << false << "accept" << "0503.txt" << "graph";
    QTest::newRow("open, a name that does not exist") << false << "Enter" << "0603.txt" << "panel";
    QTest::newRow("open, typed") << false << "typed" << "другой.txt" << "graph";
    QTest::newRow("open, Escape") << false << "Escape" << "" << "graph";
    QTest::newRow("open, closed") << false << "close" << "" << "panel";
    QTest::newRow("save, replaces without asking") << true << "accept" << "0503.txt" << "graph";
    QTest::newRow("save, a new file") << true << "Enter" << "0603.txt" << "graph hidden";
    QTest::newRow("save, typed") << true << "typed" << "другой.txt" << "panel";
    QTest::newRow("save, Escape") << true << "Escape" << "" << "graph";
    QTest::newRow("save, closed") << true << "close" << "" << "panel";
}

void TestQtPrompts::fileDialogs()
{
    QFETCH(bool, save);
    QFETCH(QString, action);
    QFETCH(QString, chosen);
    QFETCH(QString, active);

    QTemporaryDir folder;
    QFile existing(folder.filePath("0503.txt"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QString proposed = action == "accept" ? "0503.txt" : "0603.txt";
    const FileDialogRequest request{"Файлы text", "*.txt", QDir::toNativeSeparators(folder.path()), proposed};

    QWidget *const owner = arrange(active);
    QVERIFY(owner);
    QString title, nameLabel, typeLabel, nameShown, directory;
    QStringList filters, shownButtons;
    QWidget *parent = nullptr;
    ModalDriver driver([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog)
            return;
        title = dialog->windowTitle();
        nameLabel = dialog->findChild<QLabel *>("fileNameLabel")->text();
        typeLabel = dialog->findChild<QLabel *>("fileTypeLabel")->text();
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        nameShown = name->text();
        directory = dialog->directory().path();
        filters = dialog->nameFilters();
        auto *buttonBox = dialog->findChild<QDialogButtonBox *>("buttonBox");
        shownButtons = sortedTexts(buttonBox->buttons());
        parent = dialog->parentWidget();
        if (action == "typed") {
            name->setFocus();
            name->setText(chosen);   // QTest types Latin-1 only
            press(dialog, Qt::Key_Return);
        } else if (action == "Enter") {
            name->setFocus();
            press(dialog, Qt::Key_Return);
        } else if (action == "Escape") {
            press(dialog, Qt::Key_Escape);
        } else if (action == "close") {
            dialog->close();
        } else {
            buttonBox->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open)->click();
        }
    });

    const QString file = save ? prompts.saveFileName(request) : prompts.openFileName(request);

    QVERIFY(driver.acted());
    QCOMPARE(driver.unexpected, QStringList());   // no question before replacing
    QCOMPARE(title, save ? QString("Сохранить как") : QString("Открыть"));
    QCOMPARE(nameLabel, QString("&Имя файла:"));
    QCOMPARE(typeLabel, QString("Типы файлов:"));
    QCOMPARE(shownButtons, (QStringList{save ? "&Сохранить" : "&Открыть", "Отмена"}));
    QCOMPARE(filters, QStringList{"Файлы text (*.txt)"});
    QCOMPARE(QFileInfo(directory).canonicalFilePath(), QFileInfo(folder.path()).canonicalFilePath());
    QCOMPARE(nameShown, proposed);
    QCOMPARE(parent, owner);
    if (chosen.isEmpty())
        QCOMPARE(file, QString());
    else
        QCOMPARE(file, QDir::toNativeSeparators(QDir(folder.path()).filePath(chosen)));
}

QTEST_MAIN(TestQtPrompts)
#include "tst_qtprompts.moc"
