#pragma once
// The link engine's view onto the windows: the main panel's colours and value
// fields, the status lines of the three dialogs, the visibility the engine asks
// about, and the layout steps it triggers after a type change.
#include "link/LinkView.h"

class TForm1;
class TFpodkl;
class TFparh;
class TFnarh;

class WindowsLinkView : public LinkView {
public:
    WindowsLinkView(TForm1 &panel, TFpodkl &connection, TFparh &reception, TFnarh &archiveParams)
        : panel(panel), connection(connection), reception(reception), archiveParams(archiveParams)
    {
    }

    void setStatus(int lines, const QString &text) override;
    bool panelVisible() const override;
    void setPanelAlarm(bool alarm) override;
    void setValueText(int i, const QString &text) override;
    void setValueColour(int i, ValueColour c) override;
    QString valueText(int i) const override;
    void setPortNotice(const QString &notice) override;
    bool archiveParamsVisible() const override;
    void showArchivePeriod(int minutes) override;
    void showClock(const QString &text) override;
    void setTypeIndex(int index) override;
    void nastr() override;
    void setArchiveGauges(int percent, int errors) override;
    void archiveFinished() override;

private:
    TForm1 &panel;
    TFpodkl &connection;
    TFparh &reception;
    TFnarh &archiveParams;
};
