/*
 * Paints one cell of the file list. CellStyle picks the background and text colours from the
 * file's flags, holders, marker and field colour and from the cell's preview and selection state.
 * The cell is filled, its text drawn inside a margin, and then the field's extra is drawn: the
 * state icon centred in field 0, an attribute icon flush right, a framed marker swatch, or a row
 * of feature icons. Selected cells past column 0 get grid lines on the top and right. The painter
 * is saved before and restored after.
 */
#include "FileListDelegate.h"

#include "views/shared/CellStyle.h"
#include "FileListModel.h"
#include "views/shared/StateIcons.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QPainter>

#include <algorithm>

namespace {

// ColorRef keeps red in the low byte, green in the next and blue in the third, so 0x00FF8000 gives
// red 0, green 128, blue 255.
QColor toColor(Misc::ColorRef c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

constexpr int kTextMargin = 3;

} // namespace

FileListDelegate::FileListDelegate(const FileListModel &model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{}

void FileListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    // A row with no file paints nothing, not even its background.
    const CMediaFile *file = m_model.fileAt(index.row());
    if (!file)
        return;
    const int field = index.data(FileListModel::FieldRole).toInt();
    const QRect r = option.rect;
    CellStyle::Input in;
    in.flags = file->flags();
    in.holders = file->holders();
    in.marker = file->GetMarker();
    in.fieldColor = file->GetFieldColor(field);
    in.previewed = index.data(FileListModel::PreviewRole).toBool();
    in.selected = (option.state & QStyle::State_Selected) != 0;
    const CellStyle::Colors colors = CellStyle::cellColors(in);

    painter->save();
    painter->fillRect(r, toColor(colors.background));
    const QString text = index.data(Qt::DisplayRole).toString();
    // Text that is empty or only whitespace is not drawn.
    if (!text.trimmed().isEmpty()) {
        painter->setPen(toColor(colors.text));
        painter->setFont(option.font);
        const QRect area = r.adjusted(kTextMargin, 0, -kTextMargin, 0);
        m_texts.draw(*painter, area, index.data(Qt::TextAlignmentRole).toInt(), text, option.font,
                     option.fontMetrics);
    }
    if (field == 0) {
        const QPixmap &icon = StateIcons::icon(file->GetIconIndex(0));
        if (!icon.isNull())
            painter->drawPixmap(r.x() + (r.width() - icon.width()) / 2,
                                r.y() + (r.height() - icon.height()) / 2, icon);
    } else if (field >= FieldTrack && field <= FieldLocation) {
        const QPixmap &icon = StateIcons::icon(file->GetIconIndex(field));
        if (!icon.isNull())
            painter->drawPixmap(std::max(r.x() + r.width() - StateIcons::kWidth, r.x()), r.y() + 1, icon);
    } else if (field == FieldMarker) {
        const QRect swatch = r.adjusted(2, 2, -2, -2);
        const Misc::ColorRef fill = CellStyle::markerColor(in.marker);
        // When markerColor returns 0 the swatch is left unfilled, but its frame is still drawn.
        if (fill != 0)
            painter->fillRect(swatch, toColor(fill));
        const CellStyle::Frame frame = CellStyle::markerFrame(colors.background);
        painter->setPen(toColor(frame.topLeft));
        painter->drawLine(swatch.topLeft(), swatch.topRight());
        painter->drawLine(swatch.topLeft(), swatch.bottomLeft());
        painter->setPen(toColor(frame.bottomRight));
        painter->drawLine(swatch.bottomLeft(), swatch.bottomRight());
        painter->drawLine(swatch.topRight(), swatch.bottomRight());
    } else if (field == FieldFeatures) {
        const QString letters = file->GetFeaturesText();
        // The clip keeps icons past the cell's width out of the next cell; icon k starts at r.x()
        // + 2 + k * kWidth.
        painter->setClipRect(r);
        for (qsizetype k = 0; k < letters.size(); ++k) {
            const QPixmap &icon = StateIcons::icon(GetFeatureIconIndex(letters[k]));
            if (!icon.isNull())
                painter->drawPixmap(r.x() + 2 + StateIcons::kWidth * int(k), r.y() + 2, icon);
        }
    }
    if (in.selected && index.column() != 0) {
        // The features branch may have set a clip, so it is turned off before the grid lines are
        // drawn.
        painter->setClipping(false);
        painter->setPen(toColor(CellStyle::kGridInk));
        painter->drawLine(r.left(), r.top(), r.right(), r.top());
        painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
    }
    painter->restore();
}
