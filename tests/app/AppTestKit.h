#pragma once
// What the app tests share: a clock that tells a set time, prompts that record
// instead of showing boxes, and a start directory of their own.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "devices/Seams.h"
#include "tests/support/Fixtures.h"

class FixedClock : public Clock {
public:
    explicit FixedClock(const QDateTime &t) : t(t) {}
    QDateTime now() const override { return t; }
    QDateTime t;
};

class RecordingPrompts : public Prompts {
public:
    void message(const QString &text) override { messages << text; }
    void error(const QString &text) override { errors << text; }
    bool confirm(const QString &text) override
    {
        confirms << text;
        return true;
    }
    QStringList messages, errors, confirms;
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
