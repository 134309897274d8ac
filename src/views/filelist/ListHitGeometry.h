#pragma once

#include <QRect>
#include <QString>

#include <functional>

// Where the icons of a file-list cell lie, without a widget: the state icon and the marker swatch
// in the first 16 pixels, the feature letters in 16-pixel slots from 2 pixels in, an attribute's
// icon in the last 16 pixels.
namespace ListHitGeometry {

constexpr int kIconWidth = 16;
constexpr int kMarkerZone = 30;

enum class CellKind { State, Marker, Features, Other };

struct CellIcons {
    CellKind kind = CellKind::Other;
    int stateIcon = 0;                     // the file's state icon (state column)
    int attributeIcon = 0;                 // the attribute's icon (other columns), 0 for none
    QString features;                      // the file's Features letters
    std::function<int(QChar)> featureIcon; // icon number of a feature letter
};

struct IconHit {
    int icon = 0;
    QRect rect; // empty when nothing was hit
};

// The icon under `point` in the cell `cell`.
IconHit iconAt(const QRect &cell, const QPoint &point, const CellIcons &icons);
// The feature letter whose slot holds `point`, 0 when none.
QChar featureLetterAt(const QRect &cell, const QPoint &point, const QString &features);

} // namespace ListHitGeometry
