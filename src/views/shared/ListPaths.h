#pragma once

#include <QString>
#include <QStringList>

// Path and location-text helpers shared by the file list's filling, removal and change handling.
// Paths are POSIX paths; comparisons are exact, since two Linux files may differ only in case.

// `path` without its trailing slashes; the root "/" stays as it is.
QString WithoutTrailingSlashes(QString path);
// Whether `path` is `folder` itself, or (with `allowInside`) lies somewhere below it. Trailing
// slashes do not count.
bool IsSameOrSubPath(const QString &path, const QString &folder, bool allowInside);
// The folder holding `path`: the text before its last "/" ("/" for a name in the root); empty for
// a text without "/".
QString GetParentFolder(const QString &path);

// A location as the start-folders setting and the Browse command carry it: an optional focus text
// and a line feed, then folders joined by "|".
struct ListLocation {
    QString focus;
    QStringList folders;

    // Runs of "|" separate nothing: empty parts are dropped.
    static ListLocation parse(const QString &text);
    QString format() const;
};
