#pragma once
// One curve of the graph window's chart. It holds every point of the trend,
// as the chart's own curve does, and draws exactly what the chart draws for
// them; a repaint reads the per pixel column summary (CurveColumns), kept up
// to date as points come and go, instead of walking every point. When the
// time axis moves, the columns are laid out anew from a pyramid of the
// values' lowest and highest (ValuePyramid), also kept up to date: the cost
// of a zoom or pan step is the columns', not the points'.
//
// The chart thins a curve that has two or more points per pixel: per column
// a line through the first value, the lowest, the highest and the last, and
// markers at every k-th point (about one per four pixels of the column's
// height) plus the lowest and the highest. Both come out of the summary
// here; the few cases it cannot answer (a column reaching outside the value
// axis, a first value that is not a number) read that column's points.
//
// On screen the markers go down with the clip worked out once, at the same
// whole-pixel places the chart gives them one at a time; many markers of one
// opaque colour (a thinned column gets one every four pixels of its height)
// are set into a picture of their own and put on the chart in one call: the
// same pixels, for a fraction of the cost, at any screen scale in sixteenths
// (set in device pixels, where a marker's one-at-a-time footprint is whole
// pixels). The line, and anything printed, are drawn as the chart draws them.
#include <qcustomplot.h>

#include <vector>

#include "trend/CurveColumns.h"

class ChartCurve : public QCPGraph {
    Q_OBJECT
public:
    ChartCurve(QCPAxis *keyAxis, QCPAxis *valueAxis);

    // The points, sorted by key (points of one key in their order).
    void setPoints(const QVector<QCPGraphData> &sorted);
    // A point after the last (its key not below the last one's).
    void appendPoint(double key, double value);
    // The first point with this key taken out.
    void removePoint(double key);
    void clearPoints();

    // Off: the chart's own sampling walks every point (for comparison).
    void setSummarised(bool on);
    bool summarised() const { return m_summarised; }
    // Times the columns were laid out anew, and times the pyramid they are
    // summed up from was built from every point (for tests).
    int builds() const { return m_builds; }
    int pyramidBuilds() const { return m_pyramidBuilds; }
    // Times markers were gathered into one picture and put down at once.
    int gatheredDraws() const { return m_gatheredDraws; }

protected:
    void getOptimizedLineData(QVector<QCPGraphData> *lineData, const QCPGraphDataContainer::const_iterator &begin,
                              const QCPGraphDataContainer::const_iterator &end) const override;
    void getOptimizedScatterData(QVector<QCPGraphData> *scatterData, QCPGraphDataContainer::const_iterator begin,
                                 QCPGraphDataContainer::const_iterator end) const override;
    void drawScatterPlot(QCPPainter *painter, const QVector<QPointF> &scatters,
                         const QCPScatterStyle &style) const override;

private:
    struct Mapping {
        double lower = 0;
        double upper = 0;
        int left = 0;
        int width = 0;
        bool operator==(const Mapping &) const = default;
    };
    // The time axis as the columns' pixel edges depend on it.
    Mapping mappingNow() const;
    // Makes the summary fit the axes and the points shown [begin, end) (it
    // may reach further); false when the chart's own sampling is to run.
    bool summaryFor(QCPGraphDataContainer::const_iterator begin, QCPGraphDataContainer::const_iterator end) const;
    const QCPGraphData *points() const;
    CurveColumns::StartOf startOf() const;

    // Sets the markers into m_markers and puts them on the painter at once;
    // false when the painter or the marker is not one for that.
    bool drawMarkersAtOnce(QCPPainter *painter, const QVector<QPointF> &scatters, const QPixmap &pixmap,
                           const QRectF &centres) const;

    mutable CurveColumns m_columns;
    mutable ValuePyramid m_pyramid;
    // Transparent between repaints.
    mutable QImage m_markers;
    mutable qint64 m_markerKey = 0;     // the marker pixmap last looked at
    mutable QRgb m_markerColour = 0;    // its colour when it is one opaque colour, else 0
    // A marker's pixels in device pixels, as row spans [x0, x1) from the
    // device pixel holding its corner; exact: every pixel whole and of the
    // marker's colour.
    struct Span {
        int y, x0, x1;
    };
    struct Footprint {
        int baseX = 0, baseY = 0;
        std::vector<Span> spans;
        QRect box;
        bool exact = false;
        bool block = false;
    };
    // The painter's mapping to device pixels and its hints the footprints
    // were probed for.
    struct FootprintKey {
        double sx = 0, sy = 0, dx = 0, dy = 0;
        int hints = -1;
        bool operator==(const FootprintKey &) const = default;
    };
    mutable FootprintKey m_footprintFor;
    mutable std::vector<Footprint> m_footprints;   // per phase, row by row
    mutable int m_qx = 1, m_qy = 1;                // phases across and down
    mutable int m_gatheredDraws = 0;
    mutable Mapping m_mapping;
    mutable int m_builds = 0;
    mutable int m_pyramidBuilds = 0;
    bool m_summarised = true;
};
