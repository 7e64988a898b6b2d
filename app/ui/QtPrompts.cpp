#include "app/ui/QtPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>

namespace {
QString boxTitle()
{
    return QApplication::applicationDisplayName();
}

// A warning box with its one OK button. Qt counts closing such a box (Esc or
// the close box) as OK; here it is told apart, as it cancels.
class OkOnlyBox : public QMessageBox {
public:
    OkOnlyBox(const QString &text, QWidget *parent)
        : QMessageBox(QMessageBox::Warning, boxTitle(), text, QMessageBox::Ok, parent)
    {
    }
    bool closed = false;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        closed = true;
        QMessageBox::closeEvent(e);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->matches(QKeySequence::Cancel))
            closed = true;
        QMessageBox::keyPressEvent(e);
    }
};
}

QWidget *QtPrompts::owner() const
{
    QWidget *active = QApplication::activeWindow();
    if (active && active->isVisible())
        return active;
    return mainWindow && mainWindow->isVisible() ? mainWindow.data() : nullptr;
}

QString QtPrompts::askFile(const FileDialogRequest &r, bool save) const
{
    QFileDialog dialog(owner(), QString(), r.folder);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A name that does not exist may be opened too (it shows an empty table);
    // saving replaces an existing file without asking.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(r.filterName + QStringLiteral(" (") + r.pattern + QLatin1Char(')'));
    dialog.selectFile(r.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

void QtPrompts::message(const QString &text)
{
    // Port errors and a missing or damaged type file: a warning box with OK.
    QMessageBox box(QMessageBox::Warning, boxTitle(), text, QMessageBox::Ok, owner());
    box.exec();
}

void QtPrompts::error(const QString &text)
{
    QMessageBox::critical(owner(), boxTitle(), text, QMessageBox::Ok);
}

void QtPrompts::tell(BoxKind kind, const QString &text, const std::function<void()> &closed)
{
    // Not over a box or dialog that is modal to its window (a question, a
    // file dialog, another told box): that one goes when it is answered, and
    // would take this box with it unseen. Over the window beneath it.
    QWidget *over = owner();
    while (over && over->isModal() && over->parentWidget())
        over = over->parentWidget()->window();
    auto *box = new QMessageBox(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::Warning, boxTitle(),
                                text, QMessageBox::Ok, over);
    // Closed, the box goes; so does one whose window goes first.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (closed)
        QObject::connect(box, &QObject::destroyed, [closed] { closed(); });
    box->open();
}

bool QtPrompts::confirm(const QString &text)
{
    return QMessageBox::warning(owner(), boxTitle(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Ok)
        == QMessageBox::Ok;
}

bool QtPrompts::warnOk(const QString &text)
{
    OkOnlyBox box(text, owner());
    box.exec();
    return !box.closed && box.clickedButton() == box.button(QMessageBox::Ok);
}

bool QtPrompts::askYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::Question, boxTitle(), text, QMessageBox::Yes | QMessageBox::No, owner());
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

bool QtPrompts::warnOkNo(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, boxTitle(), text, QMessageBox::Ok | QMessageBox::No, owner());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

QString QtPrompts::openFileName(const FileDialogRequest &request)
{
    return askFile(request, false);
}

QString QtPrompts::saveFileName(const FileDialogRequest &request)
{
    return askFile(request, true);
}
