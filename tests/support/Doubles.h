#pragma once
// The test doubles every test program shares: a clock that tells a set time,
// prompts that record instead of showing boxes, a start folder of the test's
// own, and whole-file reads and writes.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include "devices/Seams.h"
#include "tests/support/Fixtures.h"

class FixedClock : public Clock {
public:
    FixedClock() = default;
    explicit FixedClock(const QDateTime &t) : t(t) {}
    QDateTime now() const override { return t; }
    QDateTime t{QDate(2007, 3, 5), QTime(9, 4, 7, 600)};
};

class RecordingPrompts : public Prompts {
public:
    void message(const QString &text) override
    {
        messages << text;
        if (onMessage)
            onMessage();
    }
    void error(const QString &text) override { errors << text; }
    bool confirm(const QString &text) override
    {
        confirms << text;
        return confirmAnswer;
    }
    bool warnOk(const QString &text) override
    {
        warnings << text;
        return warnOkAnswer;
    }
    bool askYesNo(const QString &text) override
    {
        questions << text;
        if (onQuestion)
            onQuestion();
        return yesAnswer;
    }
    bool warnOkNo(const QString &text) override
    {
        warnings << text;
        return warnOkNoAnswer;
    }
    QString openFileName(const FileDialogRequest &r) override
    {
        dialogs << r;
        return fileAnswer;
    }
    QString saveFileName(const FileDialogRequest &r) override
    {
        dialogs << r;
        return fileAnswer;
    }
    QStringList messages, errors, confirms, warnings, questions;
    QList<FileDialogRequest> dialogs;
    bool confirmAnswer = true;
    bool warnOkAnswer = true;          // false: the box was closed
    bool yesAnswer = true;
    bool warnOkNoAnswer = true;        // false: No, or the box was closed
    QString fileAnswer;                // empty: the dialog was cancelled
    std::function<void()> onMessage;   // runs while a message box would be up
    std::function<void()> onQuestion;  // runs while a question would be up
};

// A temporary folder made the current directory for the life of the object.
class StartDirectory {
public:
    StartDirectory() : previous(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    ~StartDirectory() { QDir::setCurrent(previous); }
    QString path() const { return dir.path(); }
    QString file(const QString &name) const { return dir.filePath(name); }
    // The Vexor.tp the build compiles from the project's type descriptions.
    bool addTypeFile() const { return QFile::copy(binaryPath("Vexor.tp"), file("Vexor.tp")); }

private:
    QTemporaryDir dir;
    QString previous;
};

// The whole file; `missing` when it cannot be read.
inline QByteArray readFile(const QString &path, const QByteArray &missing = QByteArray())
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : missing;
}

// Writes the whole file; fails the calling test when it cannot.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}
