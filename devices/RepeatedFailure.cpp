#include "devices/RepeatedFailure.h"

namespace {
// The attempt's prompts: its error boxes held as the reason, the rest shown.
class HeldErrors : public Prompts {
public:
    explicit HeldErrors(Prompts &shown) : shown(shown) {}
    QString reason;

    void message(const QString &text) override { shown.message(text); }
    void error(const QString &text) override
    {
        if (reason.isEmpty())
            reason = text;
    }
    void tell(BoxKind kind, const QString &text, const std::function<void()> &closed) override
    {
        if (kind != BoxKind::Error) {
            shown.tell(kind, text, closed);
            return;
        }
        error(text);
        if (closed)
            closed();
    }
    bool confirm(const QString &text) override { return shown.confirm(text); }
    bool warnOk(const QString &text) override { return shown.warnOk(text); }
    bool askYesNo(const QString &text) override { return shown.askYesNo(text); }
    bool warnOkNo(const QString &text) override { return shown.warnOkNo(text); }
    QString openFileName(const FileDialogRequest &r) override { return shown.openFileName(r); }
    QString saveFileName(const FileDialogRequest &r) override { return shown.saveFileName(r); }

private:
    Prompts &shown;
};
}

void RepeatedFailure::failed(const QString &reason)
{
    isFailing = true;
    if (reason.isEmpty() || reason == told)
        return;
    // Told before the box: a run met while it is shown is not told again.
    told = reason;
    prompts.error(reason);
}

void RepeatedFailure::succeeded()
{
    isFailing = false;
    told.clear();
}

bool RepeatedFailure::run(const std::function<bool(Prompts &)> &attempt)
{
    HeldErrors held(prompts);
    const bool ok = attempt(held);
    if (ok)
        succeeded();
    else
        failed(held.reason);
    return ok;
}
