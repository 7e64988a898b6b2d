#pragma once
// What the cores need from the outside world, behind small interfaces so that
// tests control them: the clock and the user's message boxes.
#include <QDateTime>
#include <QString>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;   // local date and time
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// Message boxes. The windows implement it with QMessageBox; tests record.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void message(const QString &text) = 0;        // OK box
    virtual void error(const QString &text) = 0;          // the standard error box (I/O errors)
    virtual bool confirm(const QString &text) = 0;        // warning box, OK/Cancel
};

// Shows nothing and confirms: for benchmarks and fuzzing.
class SilentPrompts : public Prompts {
public:
    void message(const QString &) override {}
    void error(const QString &) override {}
    bool confirm(const QString &) override { return true; }
};
