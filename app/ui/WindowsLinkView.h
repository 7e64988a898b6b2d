#pragma once
// The link engine's view onto the windows: the main panel's colours and value
// fields, the status lines of the three dialogs, the visibility the engine asks
// about, and the layout steps it triggers after a type change.
#include "link/LinkView.h"

struct AppContext;

class WindowsLinkView : public LinkView {
public:
    explicit WindowsLinkView(AppContext &ctx) : ctx(ctx) {}

    void setStatus(int lines, const QString &text) override;
    bool panelVisible() const override;
    void setPanelAlarm(bool alarm) override;
    void setValueText(int i, const QString &text) override;
    void setValueColour(int i, ValueColour c) override;
    QString valueText(int i) const override;
    bool archiveParamsVisible() const override;
    void setTypeIndex(int index) override;
    void nastr() override;

private:
    AppContext &ctx;
};
