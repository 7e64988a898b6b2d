#pragma once
// TFGR, the graph window: up to six channels of the trend on one chart with a
// left and a right value axis, and the recording settings below the chart.
#include <QMainWindow>
#include <QString>

#include "devices/OneBased.h"
#include "devices/RepeatedFailure.h"
#include "trend/Recorder.h"
#include "trend/TrendBuffer.h"

struct Files;
class ChartCurve;
class ChartPrinter;
class ChartReadout;
class ChartView;
struct Instrument;
struct Settings;
class Clock;
class Prompts;
class QCustomPlot;
class QCPAxis;
class QCPGraph;
class QComboBox;
class QLabel;
class QCPTextElement;
class QPrinter;
class DayTicker;
class StepTicker;
namespace Ui {
class TFGR;
}

class TFGR : public QMainWindow, public RecorderWindow, public TrendListener {
    Q_OBJECT
public:
    TFGR(Instrument &inst, Settings &settings, TrendBuffer &trend, Files &files, Clock &clock, Prompts &prompts,
         ChartPrinter &printer, QWidget *parent = nullptr);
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

    // ComboBox1Change..ComboBox6Change: the channel of curve n chosen: store
    // it, scale the axis (curves 1 and 4), refill the curve. False when an
    // axis error stopped the handler.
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
    // "О программе": asks for the About box.
    void N10Click();
    // "Настройка архива": asks for the archive-parameters dialog.
    void N7Click();

    // The file menu. "Очистить": after the warning, deletes "График.txt" and
    // starts an empty trend with the time axis from now.
    void N2Click();
    // "График.txt": back to the live trend (read from "График.txt") unless it
    // is shown; the viewer is brought up.
    void txt1Click();
    // "Сохранить как": the viewer's list written under a chosen name.
    void N3Click();
    // "Просмотр": a chosen table read into the trend and shown. A live trend
    // with samples not yet written is first written to "График.txt".
    void N4Click();
    // "Прием архива": after the warning, deletes "График.txt", empties the
    // trend and switches live recording off, then asks for the download.
    void N6Click();
    // "Экспорт CSV…": the table shown (live trend or a viewed file) written
    // as CSV under a chosen name (".csv" appended unless given).
    void CSV1Click();
    // "Печать": the chart with the channel names in its title, after a
    // question, on the printer in landscape; the graph is re-opened after.
    void N9Click();

    // The chart's title, line by line.
    QStringList titleLines() const;
    QFont titleFont() const;

    // Curves emptied; the next update refills them.
    void clearCurves();

    // The recorder's view of the settings controls (Timer2Timer).
    RecorderControls recorderControls() const override;

    // TimeAxis: the recorder moves the program's own range of the time axis
    // with the samples; the axis follows unless the user holds a view.
    double minimum() const override;
    double maximum() const override;
    void setMinimum(double v) override { setTimeAxisMin(v); }
    void setMaximum(double v) override { setTimeAxisMax(v); }

    // TrendListener. A record appended while recording is on is the recorder's
    // sample: it does what running ComboBox1Change..6Change does, with each
    // curve taking the new point (and losing the dropped one) instead of being
    // refilled. Other changes leave the curves to the next opening of the graph.
    void trendReset() override;
    void trendAppended(int first, int count) override;
    void trendDroppedOldest(int count) override;
    void trendRemoved(int r) override;
    void trendLinesChanged() override {}

    // The time axis (date-time values) as shown. setTimeAxisMin and
    // setTimeAxisMax move the program's own range (never past each other);
    // setTimeAxisRange shows a new one, giving up a view of the user's.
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

    double GraphOpenTime = 0;

    QCustomPlot *chart() const;
    QCPGraph *curve(int n) const;
    QComboBox *channelBox(int n) const { return m_boxes[n]; }
    QLabel *colourKey(int n) const { return m_keys[n]; }
    QCPAxis *valueAxis(int n) const;
    // The user's zoom and pan of the time axis, and the value readout.
    ChartView *chartView() const { return m_view; }
    ChartReadout *readout() const { return m_readout; }

signals:
    void aboutRequested();
    // The graph is to be opened again over the trend (the panel's "График").
    void graphReopenRequested();
    // The viewer is to show the table TableFileName (with the focus, or not).
    void tableViewRequested(bool focus);
    // The archive-parameters dialog is to be opened ("Настройка архива").
    void archiveParamsRequested();
    // The archive download is to start (the trend is emptied by then).
    void archiveDownloadRequested();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // Sets a value axis as the chart does: false (with the error text) when
    // the chart refuses the range or the step.
    bool setValueAxis(QCPAxis *axis, StepTicker *ticker, double min, double max, double step, QString *error);
    bool scaleAxisFor(int n, QString *error);
    int channelOf(int n) const;
    void fillCurve(int n);
    void appendToCurve(int n, int first, int count);
    void showError(const QString &text, bool later);
    void setFlag(uint8_t mask, bool on);
    void applyTopMargin(int chartHeight = -1);
    void setTitleLines(const QStringList &lines);
    // The time axis's label step: a minute, or a second within a view of the
    // user's when the labels show seconds.
    void updateTimeStep();
    bool printChart();
    bool paintChart(QPrinter &printer);
    double now() const;
    // "Файл График.txt будет удален", then the file deleted: false when the box
    // was closed or the file could not be deleted (the error shown).
    bool deleteLiveTable();

    Ui::TFGR *ui;
    Instrument &inst;
    Settings &settings;
    TrendBuffer &trend;
    Files &files;
    Clock &clock;
    Prompts &prompts;
    ChartPrinter &printer;
    // An axis the chart refuses at every sample: one box per failure. In the
    // program `prompts` is the timers' gate, so that box does not stop them.
    RepeatedFailure m_sampleFailure{prompts};
    QCPTextElement *m_title = nullptr;
    OneBased<ChartCurve *, 6> m_curves{};
    OneBased<QComboBox *, 6> m_boxes{};
    OneBased<QLabel *, 6> m_keys{};
    // Channel each curve was last filled from (0 = none), and whether it holds
    // exactly the records 1..m_seenCount (otherwise its next update refills it).
    OneBased<int, 6> m_curveChannel{};
    OneBased<bool, 6> m_stale{};
    int m_seenCount = 0;
    // Record 1 as the curves last saw it: the point to remove when it is dropped.
    double m_firstTime = 0;
    OneBased<double, TrendRows> m_firstValues{};

    ChartView *m_view = nullptr;
    ChartReadout *m_readout = nullptr;
    DayTicker *m_timeTicker = nullptr;
    StepTicker *m_leftTicker = nullptr;
    StepTicker *m_rightTicker = nullptr;
    QString m_timeFormat;
    int m_topMargin = 15;
    bool m_resizing = false;
};
