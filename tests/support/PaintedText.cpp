/*
 * paintedBy renders a widget into a RecordingDevice whose metrics mirror the widget's and whose
 * engine records instead of drawing. Each text item is mapped through the painter's combined
 * transform into widget coordinates and either extends the last recorded Text or starts a new one.
 * Pixmaps and images are kept as their target rectangle and source size. lines() returns the texts
 * in painting order, and linesIn() filters them by start point and orders them by baseline.
 */
#include "PaintedText.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Records instead of drawing. It claims every feature, so QPainter hands text and images over
// as they are rather than turning them into paths first.
class RecordingEngine final : public QPaintEngine {
public:
    explicit RecordingEngine(Painted &out)
        : QPaintEngine(AllFeatures)
        , m_out(out)
    {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return User; }
    void drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &source) override
    {
        // A null source rectangle means the whole pixmap was drawn, so its full size is recorded.
        m_out.images.push_back({deviceRect(r), source.isNull() ? pixmap.size() : source.size().toSize()});
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &source,
                   Qt::ImageConversionFlags) override
    {
        m_out.images.push_back({deviceRect(r), source.isNull() ? image.size() : source.size().toSize()});
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // Example: a run at x=10 of width 30 sets m_lastEnd to 40. A next run at x=40.2 on the
        // same baseline is appended to that Text; one at x=45 starts a new Text.
        const QPointF at = painter()->combinedTransform().map(p);
        // The next run of the same line continues where the last one ended.
        if (!m_out.texts.empty() && std::abs(m_out.texts.back().at.y() - at.y()) < 0.5 &&
            std::abs(m_lastEnd - at.x()) < 0.5)
            m_out.texts.back().text += item.text();
        else
            m_out.texts.push_back({item.text(), at});
        m_lastEnd = at.x() + item.width();
    }
    // Polygons and paths are dropped, so only text and images reach Painted.
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}

private:
    QRectF deviceRect(const QRectF &r) const { return painter()->combinedTransform().mapRect(r); }
    Painted &m_out;
    qreal m_lastEnd = 0;
};

class RecordingDevice final : public QPaintDevice {
public:
    RecordingDevice(const QWidget &widget, Painted &out)
        : m_widget(widget)
        , m_engine(out)
    {}
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_widget.width();
        case PdmHeight:
            return m_widget.height();
        case PdmDevicePixelRatio:
            // A ratio of 1 keeps recorded coordinates in the widget's logical pixels.
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmWidthMM:
            return m_widget.widthMM();
        case PdmHeightMM:
            return m_widget.heightMM();
        case PdmDpiX:
            return m_widget.logicalDpiX();
        case PdmDpiY:
            return m_widget.logicalDpiY();
        case PdmPhysicalDpiX:
            return m_widget.physicalDpiX();
        case PdmPhysicalDpiY:
            return m_widget.physicalDpiY();
        }
        // Any metric not listed reads as 0.
        return 0;
    }

private:
    const QWidget &m_widget;
    // Mutable because the const paintEngine() must hand out a non-const engine.
    mutable RecordingEngine m_engine;
};

QStringList trimmed(const std::vector<const Painted::Text *> &texts)
{
    QStringList lines;
    for (const Painted::Text *t : texts)
        lines << t->text.trimmed();
    return lines;
}

} // namespace

QStringList Painted::linesIn(const QRectF &area) const
{
    std::vector<const Text *> inside;
    // Only the start point is tested, so a line that starts outside `area` and runs into it is
    // left out.
    for (const Text &t : texts)
        if (area.contains(t.at))
            inside.push_back(&t);
    // Sorted by baseline alone and stable: lines sharing a baseline keep their painting order,
    // whatever their x.
    std::stable_sort(inside.begin(), inside.end(),
                     [](const Text *a, const Text *b) { return a->at.y() < b->at.y(); });
    return trimmed(inside);
}

QStringList Painted::lines() const
{
    std::vector<const Text *> all;
    for (const Text &t : texts)
        all.push_back(&t);
    return trimmed(all);
}

Painted paintedBy(QWidget &widget)
{
    Painted painted;
    RecordingDevice device(widget, painted);
    widget.render(&device);
    return painted;
}
