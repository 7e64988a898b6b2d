#include "trend/ui/ChartCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Column = CurveColumns::Column;

namespace {
// The left edge of a key's pixel, worked out as the chart does (its pixel
// place cut to a whole number towards zero), in a double: a key far off the
// axis (a view of seconds, a record years away) lies more pixels off it than
// an int holds.
double pixelEdge(const QCPAxis *axis, double key)
{
    return axis->pixelToCoord(std::trunc(axis->coordToPixel(key)));
}
}

ChartCurve::ChartCurve(QCPAxis *keyAxis, QCPAxis *valueAxis) : QCPGraph(keyAxis, valueAxis) {}

const QCPGraphData *ChartCurve::points() const
{
    return mDataContainer->isEmpty() ? nullptr : &*mDataContainer->constBegin();
}

CurveColumns::StartOf ChartCurve::startOf() const
{
    const QCPAxis *axis = mKeyAxis.data();
    return [axis](double key) { return pixelEdge(axis, key); };
}

void ChartCurve::setPoints(const QVector<QCPGraphData> &sorted)
{
    mDataContainer->set(sorted, true);
    m_columns.invalidate();
    m_pyramid.invalidate();
}

ChartCurve::Mapping ChartCurve::mappingNow() const
{
    const QCPAxis *key = mKeyAxis.data();
    return {key->range().lower, key->range().upper, key->axisRect()->left(), key->axisRect()->width()};
}

void ChartCurve::appendPoint(double key, double value)
{
    const long long before = mDataContainer->size();
    mDataContainer->add(QCPGraphData(key, value));
    m_pyramid.append(value);
    // Columns that end before the last point (a view that does not reach
    // it) stay as they are. Columns laid out for another time axis than the
    // one shown are not kept up in this one's pixels: they are laid out
    // anew when next drawn.
    if (m_columns.valid() && m_columns.endIndex() == before) {
        if (mappingNow() == m_mapping)
            m_columns.append(key, value, startOf());
        else
            m_columns.invalidate();
    }
}

void ChartCurve::removePoint(double key)
{
    // The oldest point (the usual case) without a search.
    if (!mDataContainer->isEmpty() && mDataContainer->constBegin()->key == key) {
        mDataContainer->remove(key);
        m_pyramid.dropFirst();
        if (m_columns.valid() && mappingNow() == m_mapping)
            m_columns.dropFirst(points(), startOf());
        else
            m_columns.invalidate();
        return;
    }
    mDataContainer->remove(key);
    m_columns.invalidate();
    m_pyramid.invalidate();
}

void ChartCurve::clearPoints()
{
    mDataContainer->clear();
    m_columns.invalidate();
    m_pyramid.invalidate();
}

void ChartCurve::setSummarised(bool on)
{
    m_summarised = on;
    m_columns.invalidate();
}

bool ChartCurve::summaryFor(QCPGraphDataContainer::const_iterator begin,
                            QCPGraphDataContainer::const_iterator end) const
{
    QCPAxis *key = mKeyAxis.data();
    if (!m_summarised || !mAdaptiveSampling || mScatterSkip > 0 || !key || !mValueAxis
        || key->orientation() != Qt::Horizontal || key->rangeReversed() || key->scaleType() != QCPAxis::stLinear)
        return false;
    const Mapping now = mappingNow();
    const long long b = begin - mDataContainer->constBegin();
    const long long e = end - mDataContainer->constBegin();
    // The chart's pixel width in keys, from the first column's edge.
    const double start = pixelEdge(key, begin->key);
    const double eps = qAbs(start - key->pixelToCoord(key->coordToPixel(start) + 1.0));
    if (!m_columns.valid() || !(now == m_mapping) || m_columns.beginIndex() != b || m_columns.endIndex() < e
        || m_columns.eps() != eps) {
        // Laid out anew for the points shown (a moved time axis): a cost of
        // the columns, read from the pyramid, built once from every point.
        if (!m_pyramid.valid()) {
            m_pyramid.build(points(), mDataContainer->size());
            ++m_pyramidBuilds;
        }
        m_mapping = now;
        m_columns.build(points(), m_pyramid, b, e, eps, startOf());
        ++m_builds;
    }
    return true;
}

void ChartCurve::getOptimizedLineData(QVector<QCPGraphData> *lineData,
                                      const QCPGraphDataContainer::const_iterator &begin,
                                      const QCPGraphDataContainer::const_iterator &end) const
{
    // The chart thins the line at two points per pixel or more; below that
    // it takes every point, at most about twice the plot's width.
    QCPAxis *key = mKeyAxis.data();
    if (!lineData || begin == end || !key) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    int maxCount = std::numeric_limits<int>::max();
    const double keyPixelSpan = qAbs(key->coordToPixel(begin->key) - key->coordToPixel((end - 1)->key));
    if (2 * keyPixelSpan + 2 < double(std::numeric_limits<int>::max()))
        maxCount = int(2 * keyPixelSpan + 2);
    if (end - begin < maxCount || !summaryFor(begin, end)) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    const QCPGraphData *p = points();
    const long long e = end - mDataContainer->constBegin();
    const double eps = m_columns.eps();
    const auto &columns = m_columns.columns();
    lineData->clear();
    lineData->reserve(qsizetype(4 * columns.size()));
    double lastEnd = columns.front().start;
    for (const Column &col : columns) {
        const long long first = m_columns.indexOf(col.first);
        if (first >= e)
            break;
        Column c = col;
        long long cend = first + c.count;
        if (cend > e) {   // the column goes on past the visible points
            CurveColumns::sum(p, m_pyramid, first, e, c);
            cend = e;
        }
        if (c.count >= 2) {
            // Where the column is not joined to the last by its own line,
            // the line comes in at its first value.
            if (lastEnd < c.start - eps)
                lineData->append(QCPGraphData(c.start + eps * 0.2, p[first].value));
            lineData->append(QCPGraphData(c.start + eps * 0.25, c.min));
            lineData->append(QCPGraphData(c.start + eps * 0.75, c.max));
            // ... and leaves at its last when the next column is further away.
            if (cend < e && p[cend].key > c.start + eps * 2)
                lineData->append(QCPGraphData(c.start + eps * 0.8, p[cend - 1].value));
        } else {
            lineData->append(p[first]);
        }
        lastEnd = p[cend - 1].key;
    }
}

void ChartCurve::getOptimizedScatterData(QVector<QCPGraphData> *scatterData,
                                         QCPGraphDataContainer::const_iterator begin,
                                         QCPGraphDataContainer::const_iterator end) const
{
    QCPAxis *key = mKeyAxis.data();
    QCPAxis *value = mValueAxis.data();
    if (!scatterData || begin == end || !key || !value) {
        QCPGraph::getOptimizedScatterData(scatterData, begin, end);
        return;
    }
    const double keyPixelSpan = qAbs(key->coordToPixel(begin->key) - key->coordToPixel((end - 1)->key));
    if (!CurveColumns::markersThinned(end - begin, keyPixelSpan) || !summaryFor(begin, end)) {
        QCPGraph::getOptimizedScatterData(scatterData, begin, end);
        return;
    }
    const QCPGraphData *p = points();
    const long long e = end - mDataContainer->constBegin();
    const double lo = value->range().lower;
    const double hi = value->range().upper;
    auto inside = [lo, hi](double v) { return v > lo && v < hi; };
    auto put = [&](long long i) {
        if (inside(p[i].value))
            scatterData->append(p[i]);
    };
    scatterData->clear();
    for (const Column &col : m_columns.columns()) {
        const long long first = m_columns.indexOf(col.first);
        if (first >= e)
            break;
        Column c = col;
        long long cend = first + c.count;
        if (cend > e) {
            CurveColumns::sum(p, m_pyramid, first, e, c);
            cend = e;
        } else {
            c.minAt = m_columns.indexOf(c.minAt);
            c.maxAt = m_columns.indexOf(c.maxAt);
        }
        if (c.count < 2) {
            put(first);
            continue;
        }
        if (!(c.min > lo && c.max < hi)) {
            // Some value lies outside the axis (or the first is not a
            // number): the markers' lowest and highest count only values
            // inside, found from the first point on.
            c.min = c.max = p[first].value;
            c.minAt = c.maxAt = first;
            for (long long i = first + 1; i < cend; ++i) {
                const double v = p[i].value;
                if (v < c.min && inside(v)) {
                    c.min = v;
                    c.minAt = i;
                } else if (v > c.max && inside(v)) {
                    c.max = v;
                    c.maxAt = i;
                }
            }
        }
        // Every k-th point of the column, k for about one marker per four
        // pixels of its height, and its lowest and highest, in their order.
        const double valuePixelSpan = qAbs(value->coordToPixel(c.min) - value->coordToPixel(c.max));
        const long long k = CurveColumns::markerStride(c.count, valuePixelSpan);
        if (k == 1 && c.min == c.max && c.count > 2 && inside(p[first].value) && inside(p[cend - 1].value)) {
            // A flat column: its markers lie on one pixel row and at most two
            // pixel places across, those of its first and last point.
            put(first);
            put(cend - 1);
            continue;
        }
        long long extra[2] = {std::min(c.minAt, c.maxAt), std::max(c.minAt, c.maxAt)};
        int x = 0;
        for (long long i = first; i < cend; i += k) {
            for (; x < 2 && extra[x] < i; ++x)
                if (x == 0 || extra[1] != extra[0])
                    put(extra[x]);
            for (; x < 2 && extra[x] == i; ++x) {}
            put(i);
        }
        for (; x < 2; ++x)
            if (x == 0 || extra[1] != extra[0])
                put(extra[x]);
    }
}

void ChartCurve::drawScatterPlot(QCPPainter *painter, const QVector<QPointF> &scatters,
                                 const QCPScatterStyle &style) const
{
    // A pixmap marker goes to the whole pixel nearest its corner when its
    // centre lies inside the clip widened by half the pixmap.
    if (!m_summarised || style.shape() != QCPScatterStyle::ssPixmap
        || painter->modes().testFlag(QCPPainter::pmVectorized) || painter->modes().testFlag(QCPPainter::pmNoCaching)) {
        QCPGraph::drawScatterPlot(painter, scatters, style);
        return;
    }
    applyScattersAntialiasingHint(painter);
    style.applyTo(painter, mPen);
    const QPixmap pixmap = style.pixmap();
    const double w = pixmap.width() * 0.5;
    const double h = pixmap.height() * 0.5;
    const QRectF clip = painter->clipBoundingRect().adjusted(-w, -h, w, h);
    // Below about two markers per pixel column one call each is cheaper than
    // a picture's worth of pixels.
    if (scatters.size() >= 2 * qMax(1.0, clip.width()) && drawMarkersAtOnce(painter, scatters, pixmap, clip))
        return;
    for (const QPointF &p : scatters)
        if (clip.contains(p.x(), p.y()))
            painter->drawPixmap(qRound(p.x() - w), qRound(p.y() - h), pixmap);
}

bool ChartCurve::drawMarkersAtOnce(QCPPainter *painter, const QVector<QPointF> &scatters, const QPixmap &pixmap,
                                   const QRectF &centres) const
{
    // A marker pixmap of one opaque colour, drawn by whole device pixels onto
    // a plain 32-bit picture, sets its pixels to that colour whatever lay
    // under them: the markers can be gathered first and put down in one call.
    // They are gathered in device pixels. The painter maps the marker's
    // logical corner (whole logical pixels) through a translation by halves
    // and the screen's scale s; with s a multiple of 1/16 the corner's place
    // within its device pixel repeats every q logical pixels (q a power of
    // two, s * q whole: q = 2 at s = 1.5). One marker is drawn per such phase
    // onto a probe, as the painter would draw it; the phase is gathered only
    // if that footprint is all whole pixels of the colour (a smoothed edge
    // cutting a device pixel would blend, so that phase is drawn one by one).
    QPaintDevice *device = painter->device();
    const QTransform world = painter->worldTransform();
    const QTransform toDevice = painter->deviceTransform();
    auto halves = [](double d) { return std::floor(d * 2) == d * 2; };
    auto sixteenths = [](double d) { return std::floor(d * 16) == d * 16; };
    if (!device || device->depth() != 32 || painter->opacity() != 1.0
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver
        || world.type() > QTransform::TxTranslate || !halves(world.dx()) || !halves(world.dy())
        || toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0
        || !sixteenths(toDevice.m11()) || !sixteenths(toDevice.m22()))
        return false;
    if (pixmap.cacheKey() != m_markerKey) {
        m_markerKey = pixmap.cacheKey();
        m_footprintFor = {};
        const QImage img = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        bool solid = !img.isNull() && qAlpha(img.pixel(0, 0)) == 255;
        for (int y = 0; y < img.height() && solid; ++y)
            for (int x = 0; x < img.width() && solid; ++x)
                solid = img.pixel(x, y) == img.pixel(0, 0);
        m_markerColour = solid ? img.pixel(0, 0) : 0;
    }
    if (!m_markerColour)
        return false;
    const QRgb colour = m_markerColour;
    // The phases' footprints, probed again when the mapping or the hints change.
    const FootprintKey key{toDevice.m11(), toDevice.m22(), toDevice.dx(), toDevice.dy(), int(painter->renderHints())};
    if (!(m_footprintFor == key)) {
        m_footprintFor = key;
        auto period = [](double s) {
            int q = 1;
            while (std::floor(s * q) != s * q)
                q *= 2;
            return q;
        };
        m_qx = period(key.sx);
        m_qy = period(key.sy);
        m_footprints.assign(size_t(m_qx) * size_t(m_qy), Footprint{});
        const QSizeF logical = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
        const QSize probeSize(int(std::ceil(logical.width() * key.sx)) + 4, int(std::ceil(logical.height() * key.sy)) + 4);
        QImage probe(probeSize, QImage::Format_ARGB32_Premultiplied);
        for (int ry = 0; ry < m_qy; ++ry) {
            for (int rx = 0; rx < m_qx; ++rx) {
                Footprint &f = m_footprints[size_t(ry) * size_t(m_qx) + size_t(rx)];
                // The device pixel holding the phase's corner; the probe starts
                // two pixels up and left of it.
                f.baseX = int(std::floor(key.sx * rx + key.dx));
                f.baseY = int(std::floor(key.sy * ry + key.dy));
                probe.fill(0);
                {
                    QPainter p(&probe);
                    p.setRenderHints(painter->renderHints());
                    p.setWorldTransform(toDevice * QTransform::fromTranslate(2 - f.baseX, 2 - f.baseY));
                    p.drawPixmap(rx, ry, pixmap);
                }
                bool exact = true;
                QRect box;
                for (int y = 0; y < probe.height() && exact; ++y) {
                    const QRgb *row = reinterpret_cast<const QRgb *>(probe.constScanLine(y));
                    int x0 = -1;
                    for (int x = 0; x <= probe.width() && exact; ++x) {
                        const QRgb px = x < probe.width() ? row[x] : 0;
                        exact = px == 0 || px == colour;
                        if (px == colour && x0 < 0)
                            x0 = x;
                        if (px != colour && x0 >= 0) {
                            f.spans.push_back({y - 2, x0 - 2, x - 2});
                            box |= QRect(x0 - 2, y - 2, x - x0, 1);
                            x0 = -1;
                        }
                    }
                }
                f.exact = exact && !f.spans.empty();
                // One span a row, rows one after another, all alike: a block.
                f.block = f.exact && int(f.spans.size()) == box.height();
                for (const Span &s : f.spans)
                    f.block = f.block && s.x0 == box.left() && s.x1 == box.right() + 1;
                f.box = box;
            }
        }
    }
    for (const Footprint &f : m_footprints)
        if (!f.exact)
            return false;
    // Room for every footprint that can reach the clip, in device pixels.
    const QRect deviceRect(0, 0, device->width(), device->height());
    const QRect clipRect = painter->hasClipping() ? toDevice.mapRect(painter->clipBoundingRect()).toAlignedRect() : deviceRect;
    QRect reach;
    for (const Footprint &f : m_footprints)
        reach |= f.box;
    const QRect room = clipRect.intersected(deviceRect).adjusted(-reach.width() - 2, -reach.height() - 2,
                                                                 reach.width() + 2, reach.height() + 2);
    if (room.isEmpty())
        return true;
    if (m_markers.size() != room.size()) {
        m_markers = QImage(room.size(), QImage::Format_ARGB32_Premultiplied);
        m_markers.fill(0);
    }
    const double w = pixmap.width() * 0.5;
    const double h = pixmap.height() * 0.5;
    uchar *bits = m_markers.bits();
    const qsizetype stride = m_markers.bytesPerLine();
    // Device pixels per period of phases: whole numbers.
    const int stepX = int(key.sx * m_qx);
    const int stepY = int(key.sy * m_qy);
    // The centres' bounds as the chart tests them (QRectF::contains: edges
    // included, either way round).
    const double cx0 = qMin(centres.left(), centres.right());
    const double cx1 = qMax(centres.left(), centres.right());
    const double cy0 = qMin(centres.top(), centres.bottom());
    const double cy1 = qMax(centres.top(), centres.bottom());
    const int width = room.width();
    const int height = room.height();
    int left = width, top = height, right = -1, bottom = -1;   // of what was set, inclusive
    auto fill = [&](int y, int x0, int x1) {
        QRgb *row = reinterpret_cast<QRgb *>(bits + y * stride);
        for (int x = x0; x < x1; ++x)
            row[x] = colour;
    };
    for (const QPointF &p : scatters) {
        if (!(p.x() >= cx0 && p.x() <= cx1 && p.y() >= cy0 && p.y() <= cy1))
            continue;
        // The marker's logical corner, its phase, and its device pixel in the room.
        const int lx = qRound(p.x() - w);
        const int ly = qRound(p.y() - h);
        const int rx = ((lx % m_qx) + m_qx) % m_qx;
        const int ry = ((ly % m_qy) + m_qy) % m_qy;
        const Footprint &f = m_footprints[size_t(ry) * size_t(m_qx) + size_t(rx)];
        const int ox = f.baseX + (lx - rx) / m_qx * stepX - room.left();
        const int oy = f.baseY + (ly - ry) / m_qy * stepY - room.top();
        const int x0 = qMax(0, ox + f.box.left());
        const int y0 = qMax(0, oy + f.box.top());
        const int x1 = qMin(width, ox + f.box.right() + 1);
        const int y1 = qMin(height, oy + f.box.bottom() + 1);
        if (x0 >= x1 || y0 >= y1)
            continue;
        left = qMin(left, x0);
        top = qMin(top, y0);
        right = qMax(right, x1 - 1);
        bottom = qMax(bottom, y1 - 1);
        if (f.block) {
            for (int y = y0; y < y1; ++y)
                fill(y, x0, x1);
            continue;
        }
        for (const Span &s : f.spans) {
            const int y = oy + s.y;
            if (y >= 0 && y < height)
                fill(y, qMax(0, ox + s.x0), qMin(width, ox + s.x1));
        }
    }
    if (right < 0)
        return true;
    const QRect drawn(QPoint(left, top), QPoint(right, bottom));
    // Put down in device pixels: the world transform undoes the rest of the
    // painter's mapping (the screen's scale) for the one call.
    painter->setWorldTransform(toDevice.inverted() * world);
    painter->drawImage(drawn.topLeft() + room.topLeft(), m_markers, drawn);
    painter->setWorldTransform(world);
    ++m_gatheredDraws;
    for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(bits + y * stride);
        std::fill(row + drawn.left(), row + drawn.right() + 1, QRgb(0));
    }
    return true;
}
