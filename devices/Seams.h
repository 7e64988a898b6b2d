#pragma once
// What the cores need from the outside world, behind small interfaces so that
// tests control them: the clock, the user's message boxes and file dialogs.
#include <QDateTime>
#include <QString>
#include <functional>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;   // local date and time
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// What a file dialog offers: one filter entry (its description and pattern),
// the folder it opens in and the file name it proposes.
struct FileDialogRequest {
    QString filterName;   // "Файлы text"
    QString pattern;      // "*.txt"
    QString folder;
    QString fileName;
};

// The two boxes that only tell: message() and error().
enum class BoxKind { Message, Error };

// Message boxes and file dialogs. The windows implement it with QMessageBox
// and QFileDialog; tests record and answer.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void message(const QString &text) = 0;        // OK box
    virtual void error(const QString &text) = 0;          // the standard error box (I/O errors)
    // A box that only tells, left standing: returns at once, and `closed`
    // runs once the user has closed it. Prompts that cannot leave a box
    // standing show it as message() or error() does and then call `closed`.
    virtual void tell(BoxKind kind, const QString &text, const std::function<void()> &closed)
    {
        if (kind == BoxKind::Error)
            error(text);
        else
            message(text);
        if (closed)
            closed();
    }
    virtual bool confirm(const QString &text) = 0;        // warning box, OK/Cancel
    virtual bool warnOk(const QString &text) = 0;         // warning box, OK only; closed = false
    virtual bool askYesNo(const QString &text) = 0;       // question, Yes/No; closed = No
    virtual bool warnOkNo(const QString &text) = 0;       // warning box, OK/No; closed = No
    // The chosen file's full path; empty when the dialog was cancelled.
    virtual QString openFileName(const FileDialogRequest &request) = 0;
    virtual QString saveFileName(const FileDialogRequest &request) = 0;   // replaces without asking
};

// Passes every call on to other prompts: the base of prompts that change
// only a few of them.
class PassedOnPrompts : public Prompts {
public:
    explicit PassedOnPrompts(Prompts &shown) : shown(shown) {}
    void message(const QString &text) override { shown.message(text); }
    void error(const QString &text) override { shown.error(text); }
    void tell(BoxKind kind, const QString &text, const std::function<void()> &closed) override
    {
        shown.tell(kind, text, closed);
    }
    bool confirm(const QString &text) override { return shown.confirm(text); }
    bool warnOk(const QString &text) override { return shown.warnOk(text); }
    bool askYesNo(const QString &text) override { return shown.askYesNo(text); }
    bool warnOkNo(const QString &text) override { return shown.warnOkNo(text); }
    QString openFileName(const FileDialogRequest &r) override { return shown.openFileName(r); }
    QString saveFileName(const FileDialogRequest &r) override { return shown.saveFileName(r); }

protected:
    Prompts &shown;
};

// Shows nothing, confirms and picks no file: for benchmarks and fuzzing.
class SilentPrompts : public Prompts {
public:
    void message(const QString &) override {}
    void error(const QString &) override {}
    bool confirm(const QString &) override { return true; }
    bool warnOk(const QString &) override { return true; }
    bool askYesNo(const QString &) override { return true; }
    bool warnOkNo(const QString &) override { return true; }
    QString openFileName(const FileDialogRequest &) override { return {}; }
    QString saveFileName(const FileDialogRequest &) override { return {}; }
};
