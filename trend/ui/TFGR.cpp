#include "trend/ui/TFGR.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QResizeEvent>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <qcustomplot.h>

#include "devices/Cp1251.h"
#include "devices/FileError.h"
#include "devices/Files.h"
#include "devices/Instrument.h"
#include "devices/Settings.h"
#include "forms/WindowFrame.h"
#include "trend/DateTime.h"
#include "trend/PrintTitle.h"
#include "trend/TableCsv.h"
#include "trend/TableFile.h"
#include "trend/ui/ChartCurve.h"
#include "trend/ui/ChartPrinter.h"
#include "trend/ui/ChartReadout.h"
#include "trend/ui/ChartTickers.h"
#include "trend/ui/ChartView.h"
#include "ui_TFGR.h"

namespace {
// Far ends an axis range passes through, so min never exceeds max on the way.
constexpr double kFar = 100000;

const QColor kColours[7] = {QColor(), QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 255, 0),
                            QColor(0, 128, 0), QColor(0, 0, 255), QColor(255, 0, 255)};

// The time axis format pieces ("dd.mm", " hh:mm", ":ss") -> Qt format: "mm" after hours are minutes,
// elsewhere the month.
QString toQtFormat(const QString &f)
{
    QString out;
    bool afterHours = false;
    for (int i = 0; i < f.size();) {
        if (f.mid(i, 2) == QLatin1String("mm")) {
            out += afterHours ? QStringLiteral("mm") : QStringLiteral("MM");
            i += 2;
            afterHours = false;
        } else if (f.mid(i, 2) == QLatin1String("hh")) {
            out += QStringLiteral("hh");
            i += 2;
            afterHours = true;
        } else {
            const QChar ch = f[i];
            if (ch.isLetter())
                afterHours = false;
            out += ch;
            ++i;
        }
    }
    return out;
}
}

TFGR::TFGR(Instrument &inst, Settings &settings, TrendBuffer &trend, Files &files, Clock &clock, Prompts &prompts,
           ChartPrinter &printer, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TFGR), inst(inst), settings(settings), trend(trend), files(files),
      clock(clock), prompts(prompts), printer(printer)
{
    ui->setupUi(this);
    m_boxes = {ui->ComboBox1, ui->ComboBox2, ui->ComboBox3, ui->ComboBox4, ui->ComboBox5, ui->ComboBox6};
    m_keys = {ui->Label6, ui->Label7, ui->Label8, ui->Label9, ui->Label10, ui->Label11};

    QCustomPlot *p = ui->Chart1;
    // Numbers on screen have '.' as the decimal point on every desktop: the
    // axis labels are not formatted in the user's locale.
    p->setLocale(QLocale::c());
    p->setBackground(palette().window());
    p->axisRect()->setBackground(Qt::white);
    p->legend->setVisible(false);
    // Title of two empty lines above the plot.
    p->plotLayout()->insertRow(0);
    m_title = new QCPTextElement(p, QStringLiteral("  \n  "), QFont(QStringLiteral("Arial"), 8));
    p->plotLayout()->addElement(0, 0, m_title);

    auto timeTicker = QSharedPointer<DayTicker>::create();
    m_timeTicker = timeTicker.data();
    p->xAxis->setTicker(timeTicker);
    m_timeTicker->setAxis(p->xAxis);
    auto left = QSharedPointer<StepTicker>::create();
    m_leftTicker = left.data();
    p->yAxis->setTicker(left);
    m_leftTicker->setAxis(p->yAxis);
    auto right = QSharedPointer<StepTicker>::create();
    m_rightTicker = right.data();
    p->yAxis2->setTicker(right);
    m_rightTicker->setAxis(p->yAxis2);
    p->yAxis2->setVisible(true);
    p->yAxis2->setTickLabels(true);

    const QFont axisFont(QStringLiteral("Arial"), 8);
    for (QCPAxis *a : {p->xAxis, p->yAxis, p->yAxis2})
        a->setTickLabelFont(axisFont);
    p->yAxis->setTickLabelColor(Qt::red);
    p->yAxis2->setTickLabelColor(QColor(0, 128, 0));

    for (int n = 1; n <= 6; ++n) {
        // The chart owns the curve (and draws it from its column summary).
        auto *g = new ChartCurve(p->xAxis, n <= 3 ? p->yAxis : p->yAxis2);
        g->setPen(QPen(kColours[n]));
        // Markers of 2 x 2 pixels without outline: at that size a circle and a
        // triangle are the same four pixels, and a pixmap draws about nine
        // times faster than a shape (6 curves x 100000 points).
        QPixmap dot(2, 2);
        dot.fill(kColours[n]);
        g->setScatterStyle(QCPScatterStyle(dot));
        g->setLineStyle(QCPGraph::lsLine);
        m_curves[n] = g;
        m_boxes[n]->setMaxVisibleItems(8);
        m_keys[n]->raise();
        m_boxes[n]->raise();
        // The user's choice only: an index set by code runs nothing.
        connect(m_boxes[n], qOverload<int>(&QComboBox::activated), this, [this, n] { ComboBoxChange(n); });
    }
    m_view = new ChartView(p, p->xAxis);
    connect(m_view, &ChartView::heldChanged, this, [this] { updateTimeStep(); });
    setTimeAxisRange(0, FiveMinutes);
    // The readout reads the shown curves with their channels' names and
    // decimals as they are at each drawing.
    m_readout = new ChartReadout(p, p->xAxis, [this] {
        QVector<ChartReadout::Curve> shown;
        const TChannelSet &cs = this->inst.channels();
        for (int n = 1; n <= 6; ++n) {
            const int c = m_curveChannel[n];
            if (!m_curves[n]->visible() || c < 1 || c > TrendRows)
                continue;
            shown.append({m_curves[n], Cp1251ToQString(cs.ChannelNames[c].view()), int(cs.Decimals[c]), kColours[n]});
        }
        return shown;
    });

    connect(ui->ComboBox7, qOverload<int>(&QComboBox::activated), this, [this] { ComboBox7Change(); });
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(ui->CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    connect(ui->CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox3Click(); });
    connect(ui->CheckBox4, &QCheckBox::toggled, this, [this] { CheckBox4Click(); });
    connect(ui->SpinEdit1, qOverload<int>(&QSpinBox::valueChanged), this, [this] { SpinEdit1Change(); });
    connect(ui->SpinEdit2, qOverload<int>(&QSpinBox::valueChanged), this, [this] { SpinEdit2Change(); });
    connect(ui->SpinEdit3, qOverload<int>(&QSpinBox::valueChanged), this, [this] { SpinEdit3Change(); });
    connect(ui->N10, &QAction::triggered, this, &TFGR::N10Click);
    connect(ui->N7, &QAction::triggered, this, &TFGR::N7Click);
    connect(ui->N2, &QAction::triggered, this, &TFGR::N2Click);
    connect(ui->txt1, &QAction::triggered, this, &TFGR::txt1Click);
    connect(ui->N3, &QAction::triggered, this, &TFGR::N3Click);
    connect(ui->N4, &QAction::triggered, this, &TFGR::N4Click);
    connect(ui->N9, &QAction::triggered, this, &TFGR::N9Click);
    connect(ui->N6, &QAction::triggered, this, &TFGR::N6Click);
    connect(ui->CSV1, &QAction::triggered, this, &TFGR::CSV1Click);

    applyTopMargin();
    trend.addListener(this);
}

TFGR::~TFGR()
{
    trend.removeListener(this);
    delete ui;
}

QCustomPlot *TFGR::chart() const { return ui->Chart1; }
QCPGraph *TFGR::curve(int n) const { return m_curves[n]; }
QCPAxis *TFGR::valueAxis(int n) const { return n <= 3 ? ui->Chart1->yAxis : ui->Chart1->yAxis2; }

double TFGR::now() const
{
    // The text of stim parsed back: whole seconds.
    return stimValue(clock);
}

bool TFGR::openFromPanel()
{
    GraphOpenTime = now();
    setWindowTitle(QStringLiteral("График:  ") + files.TableFileName);
    const bool live = files.TableFileName == LiveTableName();
    ui->N2->setEnabled(live);
    if (live) {
        ui->CheckBox4->setEnabled(true);
    } else {
        ui->CheckBox4->setChecked(false);
        ui->CheckBox4->setEnabled(false);
    }
    m_timeTicker->setStep(MinuteDays);
    setTimeAxisRange(GraphOpenTime, GraphOpenTime + FiveMinutes);
    const int count = std::min(trend.count(), TrendCapacity);
    if (count != 0)
        setTimeAxisRange(trend.TrendTime(1), trend.TrendTime(count) + FiveMinutes);
    trend.AutosaveTime = GraphOpenTime + MinutesToDays(ui->SpinEdit3->value());
    dform();
    if (!Combo())
        return false;
    show();
    ui->Chart1->replot();
    return true;
}

void TFGR::dform()
{
    QString f;
    if (ui->CheckBox1->isChecked())
        f += QStringLiteral("dd.mm");
    if (ui->CheckBox2->isChecked())
        f += QStringLiteral(" hh:mm");
    if (ui->CheckBox3->isChecked())
        f += QStringLiteral(":ss");
    m_timeFormat = f;
    m_timeTicker->setFormat(toQtFormat(f));
    m_readout->setTimeFormat(toQtFormat(f));
    updateTimeStep();

    static const bool active[4][7] = {
        {false, true, false, false, false, false, false},
        {false, true, false, false, true, false, false},
        {false, true, true, false, true, true, false},
        {false, true, true, true, true, true, true},
    };
    static const int margins[4] = {3, 3, 8, 15};
    const int idx = ui->ComboBox7->currentIndex();
    if (idx >= 0 && idx <= 3) {
        for (int n = 1; n <= 6; ++n) {
            m_curves[n]->setVisible(active[idx][n]);
            m_boxes[n]->setVisible(active[idx][n]);
            m_keys[n]->setVisible(active[idx][n]);
        }
        ui->Chart1->yAxis2->setVisible(idx != 0);
        m_topMargin = margins[idx];
        applyTopMargin();
    }
    ui->Chart1->replot();
}

bool TFGR::Combo()
{
    const TChannelSet &cs = inst.channels();
    const int channels = std::clamp(inst.ChannelCount, 0, 8);
    QStringList names;
    for (int c = 1; c <= channels; ++c)
        names << Cp1251ToQString(cs.ChannelNames[c].view());
    for (int n = 1; n <= 6; ++n) {
        QSignalBlocker block(m_boxes[n]);
        m_boxes[n]->clear();
        m_boxes[n]->addItems(names);
        const int idx = settings.SeriesChannel[n];
        // A saved index without a channel selects nothing.
        m_boxes[n]->setCurrentIndex(idx >= 0 && idx < channels ? idx : -1);
    }
    for (int n = 1; n <= 6; ++n)
        if (!ComboBoxChange(n))
            return false;
    // Set by code: a changed value fires its handler as a user change would.
    ui->SpinEdit1->setValue(settings.SampleInterval);
    ui->SpinEdit2->setValue(settings.MaxRecords);
    ui->SpinEdit3->setValue(settings.AutosaveMinutes);
    ui->ComboBox7->setCurrentIndex(settings.GraphCountIndex >= 0 && settings.GraphCountIndex <= 3
                                       ? settings.GraphCountIndex
                                       : -1);
    const uint8_t flags = settings.GraphFlags;
    ui->CheckBox1->setChecked(flags & FlagDate);
    ui->CheckBox2->setChecked(flags & FlagTime);
    ui->CheckBox3->setChecked(flags & FlagSeconds);
    ui->CheckBox4->setChecked(flags & FlagRecording);
    ui->Chart1->replot();
    return true;
}

bool TFGR::setValueAxis(QCPAxis *axis, StepTicker *ticker, double min, double max, double step, QString *error)
{
    // The order of a chart that refuses min > max at every step: min to the far
    // past, max to the far future, then the new min and the new max.
    QCPRange r(-kFar, kFar);
    if (min > r.upper) {
        axis->setRange(r);
        *error = QStringLiteral("Axis Minimum Value must be <= Maximum");
        return false;
    }
    r.lower = min;
    if (max < r.lower) {
        axis->setRange(r);
        *error = QStringLiteral("Axis Maximum Value must be >= Minimum");
        return false;
    }
    r.upper = max;
    // GRmin = GRmax: the chart takes no range of zero width (it would keep
    // the previous channel's). The axis is the value widened by a millionth
    // on either side, with one label, the value, in the middle: a curve at
    // that value runs flat across the middle, any other value is off the axis.
    const bool single = r.lower == r.upper;
    if (single) {
        const double margin = 1e-6 * std::max(std::fabs(min), 1.0);
        r = QCPRange(min - margin, min + margin);
    }
    axis->setRange(r);
    if (step < 0) {
        *error = QStringLiteral("Axis increment must be >= 0");
        return false;
    }
    // Labels fall on whole multiples of the step: the value itself (or 1 for
    // 0) as step puts exactly one label on the value.
    ticker->setStep(single ? (min != 0 ? std::fabs(min) : 1.0) : step);
    return true;
}

int TFGR::channelOf(int n) const
{
    // Item index of the combo box -> channel 1..ChannelCount, or 0 for none.
    const int c = m_boxes[n]->currentIndex() + 1;
    return c >= 1 && c <= std::min(inst.ChannelCount, TrendRows) ? c : 0;
}

bool TFGR::scaleAxisFor(int n, QString *error)
{
    // Curves 1 and 4 scale their axis; a curve without a channel leaves it.
    const int c = channelOf(n);
    if ((n != 1 && n != 4) || c == 0)
        return true;
    const TChannelSet &cs = inst.channels();
    return setValueAxis(valueAxis(n), n == 1 ? m_leftTicker : m_rightTicker, cs.GraphMin[c], cs.GraphMax[c],
                        cs.ScaleDivision[c], error);
}

void TFGR::showError(const QString &text, bool later)
{
    if (!later) {
        prompts.error(text);
        return;
    }
    // Inside the recorder's run: the box comes after the run has finished, so
    // its message loop never lets a timer into a half-done sample. Met again
    // at every sample, it is told once per failure.
    QMetaObject::invokeMethod(
        this, [this, text] { m_sampleFailure.failed(text); }, Qt::QueuedConnection);
}

bool TFGR::ComboBoxChange(int n)
{
    if (n < 1 || n > 6)
        return true;
    settings.SeriesChannel[n] = m_boxes[n]->currentIndex();
    QString error;
    if (!scaleAxisFor(n, &error)) {
        ui->Chart1->replot(QCustomPlot::rpQueuedReplot);
        showError(error, false);
        return false;
    }
    m_curveChannel[n] = channelOf(n);
    fillCurve(n);
    ui->Chart1->replot(QCustomPlot::rpQueuedReplot);
    return true;
}

void TFGR::fillCurve(int n)
{
    const int c = m_curveChannel[n];
    const int count = std::min(trend.count(), TrendCapacity);
    QVector<QCPGraphData> data;
    if (c != 0) {
        data.reserve(count);
        for (int r = 1; r <= count; ++r)
            data.append(QCPGraphData(trend.TrendTime(r), trend.TrendValues(c, r)));
    }
    // Points are kept in time order whatever the order of the records; points
    // of one time stay in record order, as adding them one by one leaves them.
    auto byTime = [](const QCPGraphData &a, const QCPGraphData &b) { return a.key < b.key; };
    if (!std::is_sorted(data.begin(), data.end(), byTime))
        std::stable_sort(data.begin(), data.end(), byTime);
    m_curves[n]->setPoints(data);
    m_stale[n] = false;
    m_seenCount = count;
    if (count > 0) {
        m_firstTime = trend.TrendTime(1);
        for (int k = 1; k <= TrendRows; ++k)
            m_firstValues[k] = trend.TrendValues(k, 1);
    }
}

void TFGR::appendToCurve(int n, int first, int count)
{
    const int want = channelOf(n);
    if (m_stale[n] || want != m_curveChannel[n] || first - 1 != m_seenCount) {
        m_curveChannel[n] = want;
        fillCurve(n);
        return;
    }
    if (want == 0)
        return;
    ChartCurve *curve = m_curves[n];
    auto data = curve->data();
    const int last = std::min(first + count - 1, trend.count());
    for (int r = first; r <= last; ++r) {
        // A point earlier than the curve's last goes after the points of its
        // own time; the container would put it before them, so refill.
        if (!data->isEmpty() && trend.TrendTime(r) < (data->constEnd() - 1)->key) {
            fillCurve(n);
            return;
        }
        curve->appendPoint(trend.TrendTime(r), trend.TrendValues(want, r));
    }
}

void TFGR::trendAppended(int first, int count)
{
    if (!ui->CheckBox4->isChecked()) {
        // Not the recorder (archive reception): the graph is redrawn when it
        // is opened at the end.
        for (int n = 1; n <= 6; ++n)
            m_stale[n] = true;
        return;
    }
    const int seen = m_seenCount;
    for (int n = 1; n <= 6; ++n) {
        settings.SeriesChannel[n] = m_boxes[n]->currentIndex();
        QString error;
        if (!scaleAxisFor(n, &error)) {
            // This curve and the rest of the run are skipped; they keep their
            // points and are refilled by their next update.
            for (int k = n; k <= 6; ++k)
                m_stale[k] = true;
            ui->Chart1->replot(QCustomPlot::rpQueuedReplot);
            showError(error, true);
            return;
        }
        m_seenCount = seen;
        appendToCurve(n, first, count);
    }
    m_sampleFailure.succeeded();
    m_seenCount = trend.count();
    if (m_seenCount > 0) {
        m_firstTime = trend.TrendTime(1);
        for (int k = 1; k <= TrendRows; ++k)
            m_firstValues[k] = trend.TrendValues(k, 1);
    }
    ui->Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TFGR::trendDroppedOldest(int count)
{
    // The dropped record's point leaves every curve; the first point of a
    // curve with that time must be it, or the curve is refilled later.
    const bool single = count == 1 && m_seenCount >= 1;
    for (int n = 1; n <= 6; ++n) {
        if (m_stale[n])
            continue;
        const int c = m_curveChannel[n];
        if (!single) {
            m_stale[n] = true;
            continue;
        }
        if (c == 0)
            continue;
        auto data = m_curves[n]->data();
        auto it = data->findBegin(m_firstTime, false);
        const double v = m_firstValues[c];
        if (it == data->constEnd() || it->key != m_firstTime
            || !(it->value == v || (std::isnan(it->value) && std::isnan(v)))) {
            m_stale[n] = true;
            continue;
        }
        m_curves[n]->removePoint(m_firstTime);
    }
    m_seenCount = std::max(0, m_seenCount - count);
    if (trend.count() > 0) {
        m_firstTime = trend.TrendTime(1);
        for (int k = 1; k <= TrendRows; ++k)
            m_firstValues[k] = trend.TrendValues(k, 1);
    }
}

void TFGR::trendReset() { clearCurves(); }

void TFGR::trendRemoved(int) { clearCurves(); }

void TFGR::clearCurves()
{
    for (int n = 1; n <= 6; ++n) {
        m_curves[n]->clearPoints();
        m_stale[n] = true;
    }
    m_seenCount = 0;
    ui->Chart1->replot(QCustomPlot::rpQueuedReplot);
}

RecorderControls TFGR::recorderControls() const
{
    RecorderControls rc;
    rc.recording = ui->CheckBox4->isChecked();
    rc.interval = ui->SpinEdit1->value();
    rc.maxRecords = ui->SpinEdit2->value();
    rc.autosaveMinutes = ui->SpinEdit3->value();
    return rc;
}

double TFGR::minimum() const { return m_view->view().home().lower; }
double TFGR::maximum() const { return m_view->view().home().upper; }

double TFGR::timeAxisMin() const { return ui->Chart1->xAxis->range().lower; }
double TFGR::timeAxisMax() const { return ui->Chart1->xAxis->range().upper; }
double TFGR::timeAxisStep() const { return m_timeTicker->step(); }

void TFGR::setTimeAxisMin(double v)
{
    TimeRange r = m_view->view().home();
    if (v <= r.upper) {
        r.lower = v;
        m_view->setHome(r);
    }
}

void TFGR::setTimeAxisMax(double v)
{
    TimeRange r = m_view->view().home();
    if (v >= r.lower) {
        r.upper = v;
        m_view->setHome(r);
    }
}

void TFGR::setTimeAxisRange(double min, double max)
{
    if (!(min <= max))
        return;
    m_view->reset({min, max});
    ui->Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TFGR::updateTimeStep()
{
    m_timeTicker->setStep(m_view->held() && ui->CheckBox3->isChecked() ? SecondDays : MinuteDays);
}

void TFGR::setFlag(uint8_t mask, bool on)
{
    settings.GraphFlags = uint8_t(settings.GraphFlags & ~mask);
    if (on)
        settings.GraphFlags |= mask;
}

void TFGR::ComboBox7Change()
{
    settings.GraphCountIndex = ui->ComboBox7->currentIndex();
    dform();
}

void TFGR::CheckBox1Click()
{
    setFlag(FlagDate, ui->CheckBox1->isChecked());
    dform();
}

void TFGR::CheckBox2Click()
{
    setFlag(FlagTime, ui->CheckBox2->isChecked());
    dform();
}

void TFGR::CheckBox3Click()
{
    setFlag(FlagSeconds, ui->CheckBox3->isChecked());
    dform();
}

void TFGR::CheckBox4Click() { setFlag(FlagRecording, ui->CheckBox4->isChecked()); }

void TFGR::SpinEdit1Change() { settings.SampleInterval = ui->SpinEdit1->value(); }
void TFGR::SpinEdit2Change() { settings.MaxRecords = ui->SpinEdit2->value(); }

void TFGR::SpinEdit3Change()
{
    settings.AutosaveMinutes = ui->SpinEdit3->value();
    trend.AutosaveTime = now() + MinutesToDays(ui->SpinEdit3->value());
}

void TFGR::applyTopMargin(int chartHeight)
{
    QCPAxisRect *rect = ui->Chart1->axisRect();
    rect->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msBottom);
    QMargins m = rect->margins();
    m.setTop((chartHeight < 0 ? ui->Chart1->height() : chartHeight) * m_topMargin / 100);
    rect->setMargins(m);
}

void TFGR::FormResize()
{
    if (m_resizing)
        return;
    // Outer size with the designed frame, as Tivrac.cfg counts the place:
    // the same layout and the same smallest size under any window manager.
    const QSize frame = DesignedWindowFrame;
    int W = width() + frame.width();
    int H = height() + frame.height();
    if (H < 481 || W < 715) {
        H = 481;
        W = 715;
        m_resizing = true;
        resize(W - frame.width(), H - frame.height());
        m_resizing = false;
    }
    ui->Chart1->resize(W - 26, H - 128);
    for (int n = 4; n <= 6; ++n) {
        m_boxes[n]->move(W - 211, m_boxes[n]->y());
        m_keys[n]->move(W - 251, m_keys[n]->y());
    }
    ui->Panel1->move((W - 715) / 2 + 8, H - 105);
    applyTopMargin();
}

void TFGR::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    FormResize();
}

void TFGR::N10Click()
{
    emit aboutRequested();
}

void TFGR::N7Click()
{
    emit archiveParamsRequested();
}

void TFGR::FormClose()
{
    if (files.TableFileName == LiveTableName())
        wrtekgr(trend, inst, files.StartDir, prompts);
}

void TFGR::closeEvent(QCloseEvent *e)
{
    FormClose();
    hide();
    e->ignore();
}

// ---------------------------------------------------------------- the file menu

bool TFGR::deleteLiveTable()
{
    if (!prompts.warnOk(QStringLiteral("Файл График.txt будет удален")))
        return false;
    QFile live(TablePath(LiveTableName(), files.StartDir));
    errno = 0;
    if (live.exists() && !live.remove()) {
        prompts.error(FileErrorText(FileAction::Remove, live, errno));
        return false;
    }
    return true;
}

void TFGR::N2Click()
{
    if (!deleteLiveTable())
        return;
    // The curves and the viewer's list follow the emptied trend.
    trend.clear();
    GraphOpenTime = now();
    m_timeTicker->setStep(MinuteDays);
    setTimeAxisRange(GraphOpenTime, GraphOpenTime + FiveMinutes);
}

void TFGR::N6Click()
{
    if (!deleteLiveTable())
        return;
    trend.clear();
    clearCurves();
    files.TableFileName = LiveTableName();
    ui->CheckBox4->setChecked(false);
    emit archiveDownloadRequested();
}

void TFGR::txt1Click()
{
    if (files.TableFileName != LiveTableName()) {
        clearCurves();
        files.TableFileName = LiveTableName();
        rdtekgr(trend, files.TableFileName, files.StartDir, clock.now().date().year(), prompts);
        emit graphReopenRequested();
    }
    emit tableViewRequested(true);
}

void TFGR::N3Click()
{
    const QString chosen = prompts.saveFileName(TableDialog(files.StartDir, files.DailyFileName));
    if (chosen.isEmpty())
        return;
    SaveViewerList(trend, inst, WithTableExtension(chosen), prompts);
}

void TFGR::N4Click()
{
    const QString chosen = prompts.openFileName(TableDialog(files.StartDir, files.DailyFileName));
    if (chosen.isEmpty())
        return;
    // The live trend is replaced: what was recorded since the last autosave
    // goes to "График.txt" first. If it cannot, the live trend stays shown.
    if (files.TableFileName == LiveTableName() && trend.Dirty
        && !wrtekgr(trend, inst, files.StartDir, prompts))
        return;
    clearCurves();
    files.TableFileName = WithTableExtension(chosen);
    // A read error is reported by rdtekgr; the records before it are shown,
    // and re-opening the graph switches recording off for the file.
    rdtekgr(trend, files.TableFileName, files.StartDir, clock.now().date().year(), prompts);
    emit graphReopenRequested();
    emit tableViewRequested(false);
}

void TFGR::CSV1Click()
{
    const QString chosen = prompts.saveFileName(CsvDialog(files.StartDir, files.DailyFileName));
    if (chosen.isEmpty())
        return;
    WriteTableCsv(trend, TableCsvColumns(inst), WithCsvExtension(chosen), prompts);
}

// ---------------------------------------------------------------- printing

QStringList TFGR::titleLines() const { return m_title->text().split(QLatin1Char('\n')); }
QFont TFGR::titleFont() const { return m_title->font(); }

void TFGR::setTitleLines(const QStringList &lines)
{
    m_title->setText(lines.join(QLatin1Char('\n')));
}

void TFGR::N9Click()
{
    // What is printed is the chart as shown, without the pointer's readout.
    m_readout->clear();
    const QFontMetrics metrics(m_title->font());
    const TextWidth width = [&metrics](const QString &s) { return metrics.horizontalAdvance(s); };
    // A combo box without a channel gives an empty name: the other name still
    // stands at its end of the line, above its own axis.
    auto name = [this](int n) { return m_boxes[n]->currentIndex() >= 0 ? m_boxes[n]->currentText() : QString(); };
    auto shown = [this](int n) { return !m_boxes[n]->isHidden(); };
    QStringList lines;
    lines << PrintTitleLine(name(1), shown(4) ? std::optional<QString>(name(4)) : std::nullopt, width);
    if (shown(2))
        lines << PrintTitleLine(name(2), name(5), width);
    if (shown(3))
        lines << PrintTitleLine(name(3), name(6), width);
    setTitleLines(lines);
    m_topMargin = 5;
    applyTopMargin();
    for (int n = 1; n <= 6; ++n) {
        m_boxes[n]->hide();
        m_keys[n]->hide();
    }
    ui->Chart1->replot();

    // A failed print leaves the print layout until the graph is opened again.
    if (prompts.askYesNo(QStringLiteral("Печатать?")) && !printChart())
        return;
    setTitleLines({QStringLiteral("  "), QStringLiteral("  ")});
    emit graphReopenRequested();
}

bool TFGR::printChart()
{
    QPrinter *p = printer.printer();
    if (!p) {
        prompts.error(QStringLiteral("Печать невозможна: в системе нет принтера по умолчанию."));
        return false;
    }
    const QPageLayout::Orientation previous = p->pageLayout().orientation();
    p->setPageOrientation(QPageLayout::Landscape);
    const bool ok = paintChart(*p);
    p->setPageOrientation(previous);
    if (!ok)
        prompts.error(QStringLiteral("Ошибка печати: принтер \"%1\" не принял задание.").arg(printer.name()));
    return ok;
}

bool TFGR::paintChart(QPrinter &device)
{
    QCPPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    // The painter's origin is the corner of the printable area. Margins in
    // per cent of it: 5 left, 5 top, 1 right, 1 bottom.
    const QRectF page(QPointF(0, 0), device.pageLayout().paintRectPixels(device.resolution()).size());
    const QRectF area(page.width() * 0.05, page.height() * 0.05, page.width() * 0.94, page.height() * 0.94);
    // The chart laid out at its screen width and the area's proportions,
    // then scaled as a whole onto the area.
    QCustomPlot *chart = ui->Chart1;
    const int w = std::max(chart->width(), 1);
    const int h = std::max(int(std::lround(w * area.height() / area.width())), 1);
    painter.translate(area.topLeft());
    painter.scale(area.width() / w, area.width() / w);
    applyTopMargin(h);
    chart->toPainter(&painter, w, h);
    applyTopMargin();
    const bool ended = painter.end();
    chart->replot();
    return ended && device.printerState() != QPrinter::Error;
}
