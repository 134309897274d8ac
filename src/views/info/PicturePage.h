#pragma once

#include "platform/memory/SmartBuffer.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

class InfoPaneState;

// The info pane's Picture page without a widget: where the picture is drawn, which picture the
// selection shares, the button states, and the picture files read, written and previewed.
namespace PicturePage {

// The rectangle an a × b picture fills in `frame` less `margin`, keeping its proportions, centred;
// small pictures grow too. Empty when the picture has no size.
QRect FitRectToImage(const QRect &frame, int a, int b, int margin);

// Whether two files' pictures are one picture: the same bytes throughout (no picture is the
// same as no picture only).
bool isSamePicture(const CSmartBuffer &a, const CSmartBuffer &b);

struct Facts {
    bool taggable = false;
    bool shown = false; // a picture is drawn
    bool anyHasPicture = false;
    bool sharedQuery = false; // the selection shares one search: Try Next
};
// Buttons 11 to 15 for the selection.
void applyButtons(InfoPaneState &state, const Facts &facts);

// A picture file or the bytes of one decoded and stored as JPEG (the tag's picture type).
struct Imported {
    QByteArray jpeg;
    QImage image;
};
// False, with nothing set, for what is no picture or is under 2 pixels wide or high.
bool importPicture(const QByteArray &data, Imported &out);
bool importPictureFile(const QString &path, Imported &out);

// The page shows a picture no larger than this on either side: a camera's picture drawn scaled on
// every paint would hold the window. Export and preview use the picture's own bytes.
constexpr int kShownSide = 1200;
// The picture as the page shows it: itself when small, else a smooth copy within kShownSide.
QImage shownCopy(const QImage &image);
// Decodes stored bytes for the page, large pictures straight to the shown size. Any thread.
QImage decodeForShow(const QByteArray &bytes);
// Pictures of fewer bytes are decoded on the UI thread at once: a few milliseconds.
constexpr qsizetype kDecodeAtOnceBytes = 256 * 1024;

// The export dialog's filter: only the formats this machine can write.
QString exportFilter();
// Writes the picture in the format the path's extension names; false for an unknown one.
bool exportPicture(const QImage &image, const QString &path);

// The preview file in a folder of the user's own (never a fixed name in the shared /tmp, where
// another user could plant a link); empty when no such folder can be made.
QString previewPicturePath();
bool writePreview(const QImage &image, QString *path);

} // namespace PicturePage
