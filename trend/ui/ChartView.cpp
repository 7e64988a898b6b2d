/*
 * Turns wheel, drag, double-click and Home events on the chart into TimeView calls, then copies
 * the view's shown range onto the time axis. Each gesture records held() before acting and passes
 * it to showChange. showChange sets the axis, queues a replot and emits heldChanged only when
 * holding flipped. setHome and reset bring the program's range in from outside.
 */
#include "trend/ui/ChartView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <qcustomplot.h>

namespace {
// One notch of the wheel (120 eighths of a degree) shows 80 % of the span.
constexpr double NotchZoom = 0.8;
}

ChartView::ChartView(QCustomPlot *chart, QCPAxis *timeAxis) : QObject(chart), m_chart(chart), m_axis(timeAxis)
{
    // The view starts from whatever range the axis already has.
    m_view.reset({m_axis->range().lower, m_axis->range().upper});
    // Home reaches the chart once it was clicked or scrolled over.
    m_chart->setFocusPolicy(Qt::WheelFocus);
    // The filter runs before the chart's own handlers, so a gesture it consumes never reaches
    // QCustomPlot.
    m_chart->installEventFilter(this);
}

void ChartView::setHome(TimeRange r)
{
    m_view.setHome(r);
    // While a view is held, the new home is only stored; release() later puts it on the axis.
    if (!m_view.held())
        m_axis->setRange(r.lower, r.upper);
}

void ChartView::reset(TimeRange r)
{
    const bool was = m_view.held();
    m_view.reset(r);
    m_axis->setRange(r.lower, r.upper);
    // Signals only when a view was held before, and always with false.
    if (was)
        emit heldChanged(false);
}

bool ChartView::release()
{
    // With no held view, nothing moves and no replot is queued.
    if (!m_view.release())
        return false;
    showChange(true);
    return true;
}

void ChartView::showChange(bool wasHeld)
{
    const TimeRange r = m_view.shown();
    m_axis->setRange(r.lower, r.upper);
    // A queued replot merges the many wheel or move events of one gesture into a single redraw.
    m_chart->replot(QCustomPlot::rpQueuedReplot);
    if (wasHeld != m_view.held())
        emit heldChanged(m_view.held());
}

bool ChartView::overPlot(double x, double y) const
{
    const QRect plot = m_axis->axisRect()->rect();
    return x >= plot.left() && x <= plot.right() && y >= plot.top() && y <= plot.bottom();
}

bool ChartView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_chart)
        return false;
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *e = static_cast<QWheelEvent *>(event);
        // A horizontal-only wheel (tilt) zooms too; a zero delta is left to the chart.
        const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
        if (delta == 0)
            return false;
        const QRect plot = m_axis->axisRect()->rect();
        // Clamped, so a wheel over the axis labels zooms around the nearest plot edge.
        const double x = std::clamp(e->position().x(), double(plot.left()), double(plot.right()));
        // The factor is 0.8 raised to the number of notches: +120 gives 0.8, -120 gives 1.25.
        const bool was = m_view.held();
        // Away from the user zooms in.
        if (m_view.zoom(m_axis->pixelToCoord(x), std::pow(NotchZoom, delta / 120.0)))
            showChange(was);
        e->accept();
        // Consumed even when the zoom changes nothing, so the chart never handles the wheel
        // itself.
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton || !overPlot(e->position().x(), e->position().y()))
            return false;
        m_dragging = true;
        m_dragX = e->position().x();
        const int width = m_axis->axisRect()->width();
        // Days per pixel fixed at the press. Example: a 0.01-day span over 500 px gives 0.00002,
        // so dragging 50 px left passes +0.001. A zero width gives 0, so the drag moves nothing.
        m_dragDays = width > 0 ? m_view.shown().span() / width : 0;
        m_view.beginDrag();
        // Consuming the press keeps the chart from starting its own interaction.
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        // The offset passed is the total since the press, not since the previous move.
        if (m_dragging && (e->buttons() & Qt::LeftButton)) {
            const bool was = m_view.held();
            // The time under the pointer stays under it.
            if (m_view.dragBy((m_dragX - e->position().x()) * m_dragDays))
                showChange(was);
        }
        // The readout follows the pointer too.
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Only the release that ends this filter's own drag is consumed; others pass to the chart.
        if (e->button() != Qt::LeftButton || !m_dragging)
            return false;
        m_dragging = false;
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton || !overPlot(e->position().x(), e->position().y()))
            return false;
        // A double click takes the place of the second press, so the drag is cleared here and the
        // release that follows passes through.
        m_dragging = false;
        release();
        return true;
    }
    case QEvent::KeyPress: {
        auto *e = static_cast<QKeyEvent *>(event);
        // Only a bare Home is handled. Keys arrive only while the chart has focus, which the wheel
        // focus policy lets a scroll or click give it.
        if (e->key() != Qt::Key_Home || e->modifiers() != Qt::NoModifier)
            return false;
        release();
        // Consumed whether or not a view was held.
        return true;
    }
    default:
        return false;
    }
}
