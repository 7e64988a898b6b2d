/*
 * Draws the pointer readout on the chart's overlay layer. The event filter turns mouse moves into
 * pointAt or clear, which store the pixel column, switch visibility and replot only that layer.
 * When drawn, reading() snaps the column to the nearest record across all curves and collects each
 * curve's value at that exact time. box() renders those texts into a cached pixmap set beside the
 * vertical line.
 */
#include "trend/ui/ChartReadout.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "devices/NumberText.h"
#include "trend/TimeView.h"
#include "trend/ui/ChartTickers.h"

namespace {
constexpr int Gap = 6;       // pixels between the line and the texts
constexpr int Padding = 3;   // inside the box around the texts

// Lets nearestByKey search on a point's time.
auto keyOf = [](const QCPGraphData &d) { return d.key; };
}

ChartReadout::ChartReadout(QCustomPlot *chart, QCPAxis *timeAxis, CurveSource curves)
    : QCPLayerable(chart, QStringLiteral("overlay")), m_axis(timeAxis), m_curves(std::move(curves))
{
    // The overlay layer keeps a buffer of its own, redrawn alone.
    layer()->setMode(QCPLayer::lmBuffered);
    // Visibility doubles as the "pointer over the plot" state that reading(), clear() and active()
    // test.
    setVisible(false);
    // A crisp line one pixel wide.
    setAntialiased(false);
    // Without mouse tracking the chart gets MouseMove only while a button is held.
    chart->setMouseTracking(true);
    chart->installEventFilter(this);
}

void ChartReadout::pointAt(double x)
{
    const QRect plot = m_axis->axisRect()->rect();
    // A column outside the axis rect hides the readout instead of clamping it to the edge.
    if (x < plot.left() || x > plot.right()) {
        clear();
        return;
    }
    // The same column while shown skips the replot, so moves within one pixel cost nothing.
    if (visible() && x == m_x)
        return;
    m_x = x;
    setVisible(true);
    layer()->replot();
}

void ChartReadout::clear()
{
    // Already hidden: no layer replot, though the filter calls this on every move outside the
    // plot.
    if (!visible())
        return;
    setVisible(false);
    layer()->replot();
}

std::optional<ChartReadout::Reading> ChartReadout::reading() const
{
    if (!visible())
        return std::nullopt;
    const double at = m_axis->pixelToCoord(m_x);
    const QVector<Curve> curves = m_curves ? m_curves() : QVector<Curve>();
    // The record nearest to the pointer, of all the curves' points.
    std::optional<double> time;
    // The key nearest the pointer's time wins across all curves. On equal distance the earlier
    // curve keeps it, because the comparison is strict.
    for (const Curve &c : curves) {
        const auto data = c.graph->data();
        const auto it = nearestByKey(data->constBegin(), data->constEnd(), at, keyOf);
        if (it != data->constEnd() && (!time || std::fabs(it->key - at) < std::fabs(*time - at)))
            time = it->key;
    }
    // If the nearest record lies outside the visible time range, nothing is shown.
    if (!time || !m_axis->range().contains(*time))
        return std::nullopt;
    Reading r;
    r.time = *time;
    r.timeText = DayTicker::text(*time, m_format);
    for (const Curve &c : curves) {
        const auto data = c.graph->data();
        const auto it = nearestByKey(data->constBegin(), data->constEnd(), *time, keyOf);
        // Only curves with a point at exactly that time get a line, so a curve with gaps is left
        // out rather than showing a neighbour's value.
        if (it == data->constEnd() || it->key != *time)
            continue;
        const std::string value = FixedText(it->value, c.decimals);
        r.values.append({c.name + QStringLiteral(": ") + QString::fromLatin1(value.data(), qsizetype(value.size())),
                         c.colour});
    }
    return r;
}

bool ChartReadout::eventFilter(QObject *watched, QEvent *event)
{
    // Every path returns false, so the chart and ChartView's filter still see each event.
    if (watched != parentPlot())
        return false;
    if (event->type() == QEvent::MouseMove) {
        const auto *e = static_cast<QMouseEvent *>(event);
        const QRect plot = m_axis->axisRect()->rect();
        const QPointF p = e->position();
        // Vertical bounds are checked here; pointAt checks the horizontal ones.
        if (p.y() < plot.top() || p.y() > plot.bottom())
            clear();
        else
            pointAt(p.x());
    } else if (event->type() == QEvent::Leave) {
        clear();
    }
    return false;
}

void ChartReadout::applyDefaultAntialiasingHint(QCPPainter *painter) const
{
    applyAntialiasingHint(painter, mAntialiased, QCP::aeOther);
}

const QPixmap &ChartReadout::box(const Reading &r)
{
    // The default time format has two lines.
    QStringList texts = r.timeText.split(QLatin1Char('\n'));
    QVector<QColor> colours(texts.size(), QColor(Qt::black));
    for (const Line &l : r.values) {
        texts << l.text;
        colours << l.colour;
    }
    QFont font = m_axis->tickLabelFont();
    font.setBold(true);
    const qreal ratio = parentPlot()->devicePixelRatioF();
    // The key covers font, pixel ratio and each line's colour and text, so a change of screen
    // ratio also redraws the box.
    QString key = font.toString() + QString::number(ratio);
    for (int i = 0; i < texts.size(); ++i)
        key += QLatin1Char('\n') + colours[i].name(QColor::HexArgb) + texts[i];
    // A sample seldom changes what the box says: it is drawn again only then.
    if (key == m_boxKey)
        return m_box;
    const QFontMetrics fm(font);
    int width = 0;
    for (const QString &t : texts)
        width = std::max(width, fm.horizontalAdvance(t));
    const int lineHeight = fm.height();
    // The extra pixel makes room for the one-pixel frame drawn at size minus one. Example: two
    // lines of 14 px and width 80 give 87 x 35.
    const QSize size(width + 2 * Padding + 1, lineHeight * int(texts.size()) + 2 * Padding + 1);
    // Backing pixels scale by the ratio so text stays sharp on dense screens;
    // deviceIndependentSize() later gives back the logical size.
    m_box = QPixmap(size * ratio);
    m_box.setDevicePixelRatio(ratio);
    m_box.fill(Qt::transparent);
    QPainter p(&m_box);
    p.setPen(QPen(QColor(160, 160, 160), 1));
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    p.setFont(font);
    for (int i = 0; i < texts.size(); ++i) {
        p.setPen(colours[i]);
        const QRect line(Padding, Padding + i * lineHeight, width, lineHeight);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
    }
    m_boxKey = key;
    return m_box;
}

void ChartReadout::draw(QCPPainter *painter)
{
    const std::optional<Reading> r = reading();
    if (!r)
        return;
    const QRect plot = m_axis->axisRect()->rect();
    // The line stands at the record's time, not at the pointer, and is rounded to a whole pixel so
    // the unantialiased line stays one pixel wide.
    const double x = std::round(m_axis->coordToPixel(r->time));
    painter->setPen(QPen(QColor(64, 64, 64), 1));
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    const QPixmap &texts = box(*r);
    const QSizeF size = texts.deviceIndependentSize();
    // Right of the line, or left of it where the plot has no room.
    const double left = x + Gap + size.width() <= plot.right() ? x + Gap : x - Gap - size.width();
    painter->drawPixmap(QPointF(left, plot.top() + Gap), texts);
}
