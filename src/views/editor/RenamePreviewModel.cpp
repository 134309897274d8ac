/*
 * Shows each pinned file's current path beside the path the rename expression gives it, resolving
 * rows lazily and in order as the view asks for them. resolveTo() extends m_targets up to the
 * asked row, and each target depends on the names earlier rows claim or vacate. When a file's
 * values are unread, or a candidate name's state on disk is unknown, it starts one worker
 * (readFrom or lookFrom) and returns, and the row shows readingText() in the meantime. The
 * worker's result comes back through a queued call on the application object into filesRead() or
 * looked(). These clear m_reading and emit dataChanged from the first unresolved row, so the view
 * asks again.
 */
#include "RenamePreviewModel.h"
#include "platform/threads/JobPool.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "platform/files/Shell.h"
#include "platform/threads/HandOff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>

#include <sys/stat.h>

RenamePreviewModel::RenamePreviewModel(const QString &expression, std::vector<CMediaFile *> files,
                                       QObject *parent)
    : QAbstractTableModel(parent)
    , m_expression(expression, FieldFileName, true)
    , m_files(std::move(files))
    , m_texts(m_files.size())
    , m_known(m_files.size(), false)
    , m_evaluated(m_files.size())
{
    // A file leaving the list while the preview is open must not leave a dangling row.
    for (CMediaFile *file : m_files)
        file->Pin();
    // Collects into m_rowsRead the attribute codes the expression reads; valuesKnown() and
    // readFrom() check against these.
    m_expression.CollectAttributes(m_rowsRead, true);
}

RenamePreviewModel::~RenamePreviewModel()
{
    for (CMediaFile *file : m_files)
        file->Unpin();
}

RenamePreviewModel::Texts RenamePreviewModel::rowTexts(const QString &currentPath, const QString &newPath,
                                                       bool completePaths)
{
    if (completePaths)
        return {currentPath, newPath};
    const auto nameOf = [](const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); };
    if (currentPath == newPath)
        return {nameOf(currentPath), nameOf(newPath)};
    const QStringList a = currentPath.split(QLatin1Char('/'));
    const QStringList b = newPath.split(QLatin1Char('/'));
    // Whole folders in common; the file names themselves never count.
    qsizetype common = 0;
    // Worked: /a/b/x.mp3 to /a/c/y.mp3 shares "" and "a", giving "b/x.mp3" and "c/y.mp3"; /a/x to
    // /a/y leaves just the names.
    while (common + 1 < a.size() && common + 1 < b.size() && a[common] == b[common])
        ++common;
    return {a.mid(common).join(QLatin1Char('/')), b.mid(common).join(QLatin1Char('/'))};
}

void RenamePreviewModel::setShowCompletePaths(bool show)
{
    if (show == m_completePaths)
        return;
    m_completePaths = show;
    // Only the display texts depend on this setting, so the resolved targets are kept.
    std::fill(m_known.begin(), m_known.end(), false);
    if (!m_files.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 1), {Qt::DisplayRole});
}

bool RenamePreviewModel::valuesKnown(size_t index) const
{
    const CMediaFile *file = m_files[index];
    // Rows below m_readUpTo count as known once they have been read, even if some value stayed
    // unknown, so they are not sent to a worker again.
    return index < m_readUpTo || std::all_of(m_rowsRead.begin(), m_rowsRead.end(),
                                             [file](uint8_t r) { return file->IsFieldKnown(r); });
}

const QString &RenamePreviewModel::evaluated(size_t index) const
{
    if (m_evaluated[index].isEmpty())
        m_evaluated[index] = QDir::cleanPath(m_expression.Evaluate(m_files[index]));
    return m_evaluated[index];
}

bool RenamePreviewModel::resolveTo(int row) const
{
    // The first name whose state on disk no worker has looked at yet; the row waits for it.
    QString unknown;
    // A path an earlier row claimed is taken, and one an earlier row moves away from is free;
    // otherwise the disk state a worker found decides. A path not looked at yet counts as free for
    // now but is recorded, so that the row waits.
    const auto taken = [this, &unknown](const QString &path) {
        if (m_claimed.contains(path))
            return true;
        if (m_vacated.contains(path))
            return false;
        const auto found = m_onDisk.constFind(path);
        if (found != m_onDisk.cend())
            return *found;
        if (unknown.isEmpty())
            unknown = path;
        return false;
    };
    while (int(m_targets.size()) <= row) {
        const size_t index = m_targets.size();
        if (!valuesKnown(index)) {
            readFrom(index, row);
            return false;
        }
        const QString current = m_files[index]->GetFilePath();
        QString target = evaluated(index);
        if (target != current) {
            if (taken(target)) {
                // A taken target gives way to a numbered name from platform::uniqueName, tested by
                // the same rules; if none comes back, the taken name is kept.
                const QString numbered = platform::uniqueName(target, taken);
                if (!numbered.isEmpty())
                    target = numbered;
            }
            // The row is not pushed, so the next call starts over at this same row once the lookup
            // has been merged.
            if (!unknown.isEmpty()) {
                lookFrom(unknown, index);
                return false;
            }
            // The file's old path becomes free for later rows, and its new one is no longer free.
            m_vacated.insert(current);
            m_vacated.remove(target);
        }
        // The target is claimed even when the name does not change, so no later row is renamed
        // onto it.
        m_claimed.insert(target);
        m_targets.push_back(target);
    }
    return true;
}

void RenamePreviewModel::lookFrom(const QString &path, size_t first) const
{
    // m_reading is shared with readFrom(), so only one worker runs at a time. A call made while
    // one runs does nothing; the row is asked for again after that worker's dataChanged.
    if (m_reading)
        return;
    m_reading = true;
    // The names of the rows below whose values are in memory, a screenful of them, go along.
    QStringList paths{path};
    const size_t end = std::min(m_files.size(), first + 64);
    for (size_t index = first + 1; index < end && valuesKnown(index); ++index) {
        const QString &target = evaluated(index);
        if (target != m_files[index]->GetFilePath() && !m_onDisk.contains(target))
            paths << target;
    }
    QPointer<RenamePreviewModel> model(const_cast<RenamePreviewModel *>(this));
    platform::jobPool()->start(platform::handOff([paths, model] {
        // Each name, and while it is taken the numbered names after it, as the rename tries them.
        QHash<QString, bool> onDisk;
        const auto look = [&onDisk](const QString &candidate) {
            const auto found = onDisk.constFind(candidate);
            if (found != onDisk.cend())
                return *found;
            struct stat st;
            // The check uses lstat, so a link whose target is missing still counts as taken.
            const bool there = ::lstat(QFile::encodeName(candidate).constData(), &st) == 0;
            onDisk.insert(candidate, there);
            return there;
        };
        for (const QString &candidate : paths)
            (void)platform::uniqueName(candidate, look);
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([onDisk, model] {
                                      if (model)
                                          model->looked(onDisk);
                                  }),
                                  Qt::QueuedConnection);
    }));
}

void RenamePreviewModel::looked(const QHash<QString, bool> &onDisk)
{
    m_reading = false;
    // The worker's answers are merged into what earlier workers found.
    m_onDisk.insert(onDisk);
    const int first = int(m_targets.size());
    if (first < rowCount())
        emit dataChanged(index(first, 0), index(rowCount() - 1, 1), {Qt::DisplayRole});
}

void RenamePreviewModel::readFrom(size_t first, int row) const
{
    if (m_reading)
        return;
    m_reading = true;
    // The rows asked for so far, and a screenful beyond.
    const size_t end = std::min(m_files.size(), std::max(size_t(row) + 1, first + 64));
    std::vector<CMediaFile *> files(m_files.begin() + qsizetype(first), m_files.begin() + qsizetype(end));
    for (CMediaFile *file : files)
        file->Pin(); // for the worker, whether or not the preview is still open
    const QList<uint8_t> wanted = m_rowsRead;
    // The QPointer drops the result if the model is gone by then, while the files are unpinned
    // either way.
    QPointer<RenamePreviewModel> model(const_cast<RenamePreviewModel *>(this));
    platform::jobPool()->start(platform::handOff([files, wanted, model, end] {
        // One value read parses the file and keeps all of its values.
        for (CMediaFile *file : files)
            for (uint8_t r : wanted)
                if (!file->IsFieldKnown(r)) {
                    (void)file->GetField(r);
                    break;
                }
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([files, model, end] {
                                      for (CMediaFile *file : files)
                                          file->Unpin();
                                      if (model)
                                          model->filesRead(end);
                                  }),
                                  Qt::QueuedConnection);
    }));
}

void RenamePreviewModel::filesRead(size_t end)
{
    m_reading = false;
    // A file read once is worked out as it stands, even if some value could not be had.
    m_readUpTo = std::max(m_readUpTo, end);
    const int first = int(m_targets.size());
    if (first < rowCount())
        emit dataChanged(index(first, 0), index(rowCount() - 1, 1), {Qt::DisplayRole});
}

const RenamePreviewModel::Texts &RenamePreviewModel::textsOf(int row) const
{
    if (!m_known[size_t(row)]) {
        if (!resolveTo(row)) {
            // Until a row resolves, it shows its current name on both sides, with the new side
            // replaced by readingText(); every waiting row shares this one buffer.
            m_waiting = rowTexts(m_files[size_t(row)]->GetFilePath(), m_files[size_t(row)]->GetFilePath(),
                                 m_completePaths);
            m_waiting.renamed = readingText();
            return m_waiting;
        }
        m_texts[size_t(row)] =
            rowTexts(m_files[size_t(row)]->GetFilePath(), m_targets[size_t(row)], m_completePaths);
        m_known[size_t(row)] = true;
    }
    return m_texts[size_t(row)];
}

int RenamePreviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

int RenamePreviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant RenamePreviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const Texts &texts = textsOf(index.row());
    // Tool tips show the same texts as the display.
    return index.column() == 0 ? texts.current : texts.renamed;
}

QVariant RenamePreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Current Filename") : QStringLiteral("New Filename");
}
