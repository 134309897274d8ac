#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

class CMediaFile;

// The path rules of expressions whose default attribute is the file name: the rendered text of a
// rename, move or copy target becomes the absolute path of the file's new place. Stored
// expressions are Windows-shaped ("\" separators, "DEF:", drive letters), so both "\" and "/"
// separate folders here, and drive letters, network shares and "DEF:" all stand for the default
// music folder. Only the part the expression produced is cleaned; the base folder is an existing
// path and is taken as it stands. Stateless; callable from any thread.
namespace ExpressionPaths {

// One entry per UTF-16 unit of a rendered text: 1 where the character came from an attribute
// value (or was shaped by a modifier from one), 0 where the expression's own text wrote it.
using ValueMask = std::vector<uint8_t>;

// Turns `path`, rendered for `file` (null: no file, the default folder is the base), into the
// file's absolute target path. A component that is "." or ".." steps through folders only when
// the expression wrote it; one that comes from a value (per `valueMask`, null: none did) is a
// plain name and is mended like one, so tag data never climbs out of the target folder. Half of a
// surrogate pair, which no file name can hold, becomes "_". A name longer than a name may be is
// cut to fit; `nameCut`, when given, is set when one was.
void FixPath(const CMediaFile *file, QString &path, const ValueMask *valueMask, bool *nameCut = nullptr);

// Moves the file to `target`, the path a file-name expression gave it (queued unless `now`), and
// where a name of it was cut to fit (`nameCut`, from the evaluation) says so as every rename
// does: message 231 with the file's new name. True when the move was made or queued; a move that
// fails says why itself.
bool MoveToEvaluatedPath(CMediaFile *file, const QString &target, bool nameCut, bool now);

// The folder "DEF:" stands for: setting 1002 when it holds an absolute path, else the user's
// music folder, else the home folder.
QString DefaultFolder();

// Whether `segment` (a name's part before its first dot) is a device name Windows reserves on
// every drive ("CON", "nul", "Com1" ...): such a file could not be copied to a shared or
// removable drive.
bool IsReservedDeviceName(QStringView segment);

} // namespace ExpressionPaths

// Gives every component of `path` whose part before its first dot is a reserved device name a
// "_" for its last character of that part ("com1.mp3" becomes "com_.mp3"); a longer name that
// merely begins like one ("console") stays. Both "/" and "\" separate components.
void MakeSafeDeviceName(QString &path);
