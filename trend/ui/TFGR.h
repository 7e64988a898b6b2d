#pragma once
// TFGR, the graph window: up to six channels of the trend on one chart with a
// left and a right value axis, and the recording settings below the chart.
#include <QMainWindow>
#include <QString>

#include "devices/OneBased.h"

struct AppContext;
class QCustomPlot;
class QCPAxis;
class QCPGraph;
class QComboBox;
class QLabel;
class QTextElement;
class DayTicker;
class StepTicker;
namespace Ui {
class TFGR;
}

class TFGR : public QMainWindow {
    Q_OBJECT
public:
    explicit TFGR(AppContext &ctx, QWidget *parent = nullptr);
    ~TFGR() override;

    // "График" of the main panel (TForm1::N1Click): opens or re-opens the
    // graph over the trend. Returns false when an axis error stopped it; the
    // window is then not shown.
    bool openFromPanel();

    // Time-axis label format from the three format boxes, and the number of
    // curves from ComboBox7.
    void dform();
    // Fills the six channel lists and puts the saved settings into the
    // controls. False when an axis error stopped it.
    bool Combo();

    // Channel of a curve chosen: store it, scale the axis (curves 1 and 4),
    // refill the curve. False when an axis error stopped the handler.
    bool ComboBox1Change() { return ComboBoxChange(1); }
    bool ComboBox2Change() { return ComboBoxChange(2); }
    bool ComboBox3Change() { return ComboBoxChange(3); }
    bool ComboBox4Change() { return ComboBoxChange(4); }
    bool ComboBox5Change() { return ComboBoxChange(5); }
    bool ComboBox6Change() { return ComboBoxChange(6); }
    bool ComboBoxChange(int n);

    void ComboBox7Change();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void SpinEdit1Change();
    void SpinEdit2Change();
    void SpinEdit3Change();
    void FormResize();
    void FormClose();

    // After a sample was appended to the trend (and, when droppedFirst, its
    // oldest record dropped): does what running ComboBox1Change..6Change does,
    // taking the new point into each curve instead of refilling it. False when
    // an axis error stopped the run.
    bool sampleAdded(bool droppedFirst);
    // Curves emptied; the next update refills them.
    void clearCurves();

    // The time axis (date-time values). setTimeAxisRange keeps min <= max on
    // the way (minimum to a far past value first).
    double timeAxisMin() const;
    double timeAxisMax() const;
    void setTimeAxisMin(double v);
    void setTimeAxisMax(double v);
    void setTimeAxisRange(double min, double max);
    double timeAxisStep() const;

    // The label format dform built ("dd.mm hh:mm:ss" with all three boxes).
    QString timeFormat() const { return m_timeFormat; }
    // Top margin of the chart in percent of its height.
    int topMarginPercent() const { return m_topMargin; }

    // Recording settings as the recorder reads them from the controls.
    bool recordingOn() const;
    int sampleIntervalSeconds() const;
    int maxRecordsValue() const;
    int autosaveMinutesValue() const;

    double GraphOpenTime = 0;

    QCustomPlot *chart() const;
    QCPGraph *curve(int n) const { return m_curves[n]; }
    QComboBox *channelBox(int n) const { return m_boxes[n]; }
    QLabel *colourKey(int n) const { return m_keys[n]; }
    QCPAxis *valueAxis(int n) const;

    Ui::TFGR *ui;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool setValueAxis(QCPAxis *axis, StepTicker *ticker, double min, double max, double step);
    void fillCurve(int n);
    void updateCurve(int n, bool droppedFirst);
    void rememberFirstRecord();
    void setFlag(uint8_t mask, bool on);
    void applyTopMargin();
    void updateLabelRoom();
    double now() const;

    AppContext &ctx;
    OneBased<QCPGraph *, 6> m_curves{};
    OneBased<QComboBox *, 6> m_boxes{};
    OneBased<QLabel *, 6> m_keys{};
    // Channel each curve was last filled from (0 = none) and whether it missed
    // an update and must be refilled.
    OneBased<int, 6> m_curveChannel{};
    OneBased<bool, 6> m_stale{};
    // Record 1 as the curves last saw it: the point to remove when it is dropped.
    double m_firstTime = 0;
    OneBased<double, 8> m_firstValues{};
    uint32_t m_seenCount = 0;

    DayTicker *m_timeTicker = nullptr;
    StepTicker *m_leftTicker = nullptr;
    StepTicker *m_rightTicker = nullptr;
    QString m_timeFormat;
    int m_topMargin = 15;
    bool m_resizing = false;
};
