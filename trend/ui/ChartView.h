#pragma once
// The chart's time axis under the user's hand: the wheel zooms around the
// pointer, a drag with the left button pans, a double click or Home goes back
// to the program's own range. Only the time axis moves; the value axes stay as
// the channel settings set them. While the user holds a view, the program's
// range (the recorder's steps) moves without moving the axis.
#include <QObject>

#include "trend/TimeView.h"

class QCustomPlot;
class QCPAxis;

class ChartView : public QObject {
    Q_OBJECT
public:
    ChartView(QCustomPlot *chart, QCPAxis *timeAxis);

    const TimeView &view() const { return m_view; }
    bool held() const { return m_view.held(); }

    // The program's own range: on the axis at once unless the user holds a view.
    void setHome(TimeRange r);
    // The program's own range on the axis, a held view given up.
    void reset(TimeRange r);
    // Back to the program's range (double click, Home); false when no view
    // was held.
    bool release();

signals:
    // A view of the user's own was taken or given up.
    void heldChanged(bool held);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The shown range on the axis; a replot queued.
    void showChange(bool wasHeld);
    bool overPlot(double x, double y) const;

    QCustomPlot *m_chart;
    QCPAxis *m_axis;
    TimeView m_view;
    bool m_dragging = false;
    double m_dragX = 0;       // pixel where the drag began
    double m_dragDays = 0;    // days per pixel when it began
};
