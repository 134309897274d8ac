#pragma once

#include "expressions/MediaDynamicString.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>

#include <vector>

class CMediaFile;

// The rows of the rename preview: each file's current name and the name the rename gives it,
// computed only when a row is shown and then kept, so that a preview of many files opens at
// once. The rename moves the files in order and numbers a name that is taken (on disk, or by a
// file moved before it), so a row's name is worked out after those of the rows above it. A file
// whose values the expression reads are not in memory yet (the file must be parsed, which waits
// for a save that holds it) is read on a worker first, and whether a new name is taken on disk
// is looked at on a worker too (a disk waking up or a share far away may take seconds a look):
// the row and those below it show readingText() meanwhile. The files are pinned for the model's
// life. UI thread only.
class RenamePreviewModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // `expression` is compiled in path mode (the file name as its attribute).
    RenamePreviewModel(const QString &expression, std::vector<CMediaFile *> files, QObject *parent = nullptr);
    ~RenamePreviewModel() override;

    struct Texts {
        QString current;
        QString renamed;
        bool operator==(const Texts &) const = default;
    };
    // What the two columns show of a move from `currentPath` to `newPath`: with complete paths
    // both paths; for the same path both file names; otherwise both paths from the first folder
    // in which they part (paths compare letter case as the file system does).
    static Texts rowTexts(const QString &currentPath, const QString &newPath, bool completePaths);

    void setShowCompletePaths(bool show);
    static QString readingText() { return QStringLiteral("(reading...)"); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const Texts &textsOf(int row) const;
    // Works out the new paths of the rows up to `row`, in order; false when a file on the way
    // must be read first, or a name looked at on disk (a worker is then at it).
    bool resolveTo(int row) const;
    bool valuesKnown(size_t index) const;
    // The path the expression gives a file, before any number a taken name gets.
    const QString &evaluated(size_t index) const;
    void readFrom(size_t first, int row) const;
    void filesRead(size_t first);
    // Looks on a worker whether `path`, and the names of rows `first` onwards (a screenful) with
    // the numbers they would get, are taken on disk.
    void lookFrom(const QString &path, size_t first) const;
    void looked(const QHash<QString, bool> &onDisk);

    CMediaDynamicString m_expression;
    std::vector<CMediaFile *> m_files;
    bool m_completePaths = false;
    mutable std::vector<Texts> m_texts;
    mutable std::vector<bool> m_known;
    mutable std::vector<QString> m_targets;   // the new paths of the rows worked out so far
    mutable QSet<QString> m_claimed;          // names those rows take
    mutable QSet<QString> m_vacated;          // names those rows leave
    mutable std::vector<QString> m_evaluated; // empty until a row's path is evaluated
    mutable QHash<QString, bool> m_onDisk;    // whether a name is taken on disk, as a worker found
    QList<uint8_t> m_rowsRead;                // the attribute rows the expression reads
    mutable size_t m_readUpTo = 0;            // files before this one were read by a worker
    mutable bool m_reading = false;           // a worker reads files or looks at names
    mutable Texts m_waiting;                  // what a row waiting for a read shows
};
