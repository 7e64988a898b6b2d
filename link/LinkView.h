#pragma once
// What the link engine shows. The windows implement it; engine tests record it.
#include <QString>

// Status lines (StatusBar1) of the three dialogs, as a mask.
enum StatusLine : int {
    StatusPodkl = 1,   // TFpodkl, connection dialog
    StatusParh = 2,    // TFparh, archive reception
    StatusNarh = 4,    // TFnarh, archive parameters
};

enum class ValueColour { Window, Red };

class LinkView {
public:
    virtual ~LinkView() = default;
    virtual void setStatus(int lines, const QString &text) = 0;
    // Main panel
    virtual bool panelVisible() const = 0;
    virtual void setPanelAlarm(bool alarm) = 0;                 // clRed / clBtnFace
    virtual void setValueText(int i, const QString &text) = 0;  // Edit1..Edit8
    virtual void setValueColour(int i, ValueColour c) = 0;
    virtual QString valueText(int i) const = 0;
    // A short notice of a lost port ("COM2 отключен") put before the panel's
    // caption; empty when the port is back.
    virtual void setPortNotice(const QString &) {}
    // Archive-parameters dialog (TFnarh)
    virtual bool archiveParamsVisible() const = 0;
    // A built-in model's configuration was read: the period field takes its
    // archive period (minutes) and "Передача" is enabled for the rest of the run.
    virtual void showArchivePeriod(int minutes) = 0;
    // The instrument's clock as read with 0x90 ("dd.mm.yy  hh:mm") into Edit1.
    virtual void showClock(const QString &) {}
    // Connection dialog (TFpodkl): item index of the type list ComboBox2; an
    // index outside the list selects no item. Sets the index only, fires nothing.
    virtual void setTypeIndex(int) {}
    // Main panel (TForm1::nastr): lay the panel out for the current type.
    virtual void nastr() {}
    // Archive reception (TFparh): "Принято" in per cent and "Помехи" (errors).
    virtual void setArchiveGauges(int /*percent*/, int /*errors*/) {}
    // The download finished: the graph window opens over the trend.
    virtual void archiveFinished() {}
};

// Shows nothing: for benchmarks and fuzzing, where only the engine's work counts.
class NullLinkView : public LinkView {
public:
    void setStatus(int, const QString &) override {}
    bool panelVisible() const override { return true; }
    void setPanelAlarm(bool) override {}
    void setValueText(int, const QString &) override {}
    void setValueColour(int, ValueColour) override {}
    QString valueText(int) const override { return {}; }
    bool archiveParamsVisible() const override { return false; }
    void showArchivePeriod(int) override {}
};
