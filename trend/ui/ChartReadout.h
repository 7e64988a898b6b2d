#pragma once
// The value at a moment: while the pointer is over the plot, a thin vertical
// line at the record nearest to it, and beside the line the record's time in
// the time axis's format and the value of each shown curve in its channel's
// decimals and the curve's colour. It lives on the chart's overlay layer,
// which has a buffer of its own: following the pointer redraws that layer
// only, never the curves. It is gone when the pointer leaves the plot.
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>
#include <qcustomplot.h>

class ChartReadout : public QCPLayerable {
    Q_OBJECT
public:
    struct Curve {
        const QCPGraph *graph = nullptr;
        QString name;
        int decimals = 0;
        QColor colour;
    };
    // The curves shown, in their order, asked for at each drawing.
    using CurveSource = std::function<QVector<Curve>()>;

    struct Line {
        QString text;
        QColor colour;
        bool operator==(const Line &) const = default;
    };
    struct Reading {
        double time = 0;         // the record's time (date-time value)
        QString timeText;
        QVector<Line> values;    // one per shown curve with points
    };

    ChartReadout(QCustomPlot *chart, QCPAxis *timeAxis, CurveSource curves);

    // Qt date-time format of the time axis's labels.
    void setTimeFormat(const QString &qtFormat) { m_format = qtFormat; }
    // The pointer at pixel column x of the chart, or gone from the plot.
    void pointAt(double x);
    void clear();
    bool active() const { return visible(); }
    // What the readout shows now; none while the pointer is off the plot or
    // no record is in view.
    std::optional<Reading> reading() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;

private:
    // The texts in their box, drawn once for as long as they stay the same.
    const QPixmap &box(const Reading &r);

    QCPAxis *m_axis;
    CurveSource m_curves;
    QString m_format;
    double m_x = 0;
    QPixmap m_box;
    QString m_boxKey;
};
