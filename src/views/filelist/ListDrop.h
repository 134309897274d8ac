#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class CMediaFile;
class QMimeData;

// What the file list makes of a drag, without a widget: what a dragged-in object is, which
// action a drop over a cell may take, where dropped rows end up, and the data the list's own
// drags carry out. UI thread only.
namespace ListDrop {

enum class Kind { None, Text, Files, Picture };

// A dragged-in object as the list understands it.
struct Incoming {
    Kind kind = Kind::None;
    QString text;      // Text: the text
    QStringList paths; // Files: local paths; Picture: the picture file, when it is one
    QImage image;      // Picture: image data carried by the drag, decoded (a drag of our own)
    QByteArray imageBytes; // Picture: image data carried by the drag, as its source offers it
    QUrl pictureUrl;   // Picture: an http(s) address of a picture (how browsers drag images)
    QString label;     // the drag's label: the text, the one file's name or "(n files)"
};

// Local files come first: file managers put their paths as text beside the address list, and
// those are files, not a value. Then image data, then a picture's web address, then text. A
// single file must be a folder, a playlist, a listable file or a picture; an empty text is no
// text.
// Image data is only noted here (read runs at every drag enter): takeImage gets it at the drop.
Incoming read(const QMimeData &data);
// At the drop of image data: its bytes in a format the source offers (JPEG and PNG first), or,
// from a drag of our own, the picture itself. Nothing is decoded here.
void takeImage(const QMimeData &data, Incoming &in);

// The picture file extensions (jpe, jpg, jpeg, bmp, gif, png, tif, tiff; any case).
bool isPictureFile(const QString &path);

enum class Action { None, Copy, Move, Link };

struct Target {
    bool rowHit = false;
    bool writable = false;  // the column's attribute can be given a value
    bool available = false; // the row's file can take an edit
};

struct Keys {
    bool ctrl = false;
    bool alt = false;
};

// The action a drop over the target takes: a text only onto a writable cell of an available
// file, moved with Ctrl, copied with Alt, refused without either (so a stray drop changes no
// tag); files anywhere as a link (they are listed, never moved on disk); a picture onto an
// available file as a copy.
Action action(Kind kind, const Target &target, Keys keys);

// The rows after dropping `block` (listed files, in drop order, each once) at `position` of
// `rows`: the block stands together, in its order, before the first row at or after `position`
// that is not in it; the other rows keep their order. `blockStart` receives the block's first
// row.
std::vector<CMediaFile *> movedOrder(const std::vector<CMediaFile *> &rows,
                                     const std::vector<CMediaFile *> &block, int position, int *blockStart);

// After a text was moved out of a cell, the source cell is emptied, except when the drop wrote
// the same attribute of that same file: emptying it then would erase the value just written.
bool shouldClearSource(const CMediaFile *source, int sourceAttribute,
                       const std::vector<CMediaFile *> &written, int writtenAttribute);

// The name a dragged-out picture gets: the album artist (or artist) and album, else the first
// of band, artist, title and file name, with ".jpg"; made a valid file name of at most 259
// characters.
QString pictureFileName(const CMediaFile *file);

// The folder dragged-out pictures are written to: private to the user (mode 0700), made on
// first use under the temporary folder. Empty, with the reason, when it cannot be had safely.
QString privateDragFolder(QString *whyNot);
// Writes the picture bytes as a JPEG named `name` into the private folder; its path, or empty
// with the reason.
QString writeDragPicture(const QByteArray &picture, const QString &name, QString *whyNot);

// Fetches a picture's web address for a drop: the bytes, or nullopt. Registered at start-up by
// the layer that has an HTTP client; none registered means such drops are refused. Called on a
// worker thread; `abort` turning true asks it to give up at once.
using PictureFetcher =
    std::function<std::optional<QByteArray>(const QUrl &url, const std::atomic<bool> &abort)>;
void setPictureFetcher(PictureFetcher fetcher);
bool hasPictureFetcher();
std::optional<QByteArray> fetchPicture(const QUrl &url, const std::atomic<bool> &abort);

// The picture a drop carries, as bytes to store in tags: image data as PNG, a picture file's
// own bytes, a fetched address's bytes. Empty, with the reason, when none could be had. An
// address is fetched on the calling thread. A large picture takes a second to decode and
// encode again: the list calls it on a worker (DroppedPictureRead).
QByteArray pictureBytes(const Incoming &in, QString *whyNot);
// The bytes of a picture's web address, fetched, checked and made storable; any thread.
QByteArray fetchedPictureBytes(const QUrl &url, const std::atomic<bool> &abort, QString *whyNot);

} // namespace ListDrop
