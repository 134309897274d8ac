/*
 * Table model behind the Expression Editor's preview. refresh() works out which attributes the
 * expression reads and shapes the table: one row per file when showing the selected files, a
 * heading row and a result row per combination of missing attributes for test cases, and in parse
 * mode one row per file with a column per captured attribute. Cells are worked out lazily through
 * data(), cellText() and computeRow() and cached per row; a file whose values are not known yet is
 * queued by readLater(), read on a pool worker by startReads(), and rowsRead() on the UI thread
 * drops its cache and signals dataChanged. The cache and read queues change from const members.
 */
#include "ExpressionPreviewModel.h"
#include "platform/threads/JobPool.h"

#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "platform/threads/HandOff.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace TestCases {

int variedCount(int attributesRead)
{
    // Only the first kMaxVaried attributes read are switched on and off; a negative count gives 0.
    return std::clamp(attributesRead, 0, kMaxVaried);
}

int rowCount(int attributesRead)
{
    // 2 × 2^n rows, a heading and a result for each combination: with 3 varied attributes, 8
    // combinations and 16 rows.
    return 2 << variedCount(attributesRead);
}

QString heading(const QList<uint8_t> &rows, int combination)
{
    // Bit i of `combination` set means rows[i] is missing; 0 means all present. Combination 5
    // lists the names of rows[0] and rows[2].
    if (combination == 0)
        return QStringLiteral("* If all attributes are valid: ");
    QStringList missing;
    for (int i = 0; i < variedCount(int(rows.size())); ++i)
        if (combination & (1 << i))
            missing.append(QString::fromUtf8(g_Fields[rows[i]].Name));
    return QStringLiteral("* If missing: ") + missing.join(QStringLiteral(", "));
}

QString note(int attributesRead)
{
    // Empty when every attribute read is varied, so the header shows nothing.
    if (attributesRead <= kMaxVaried)
        return QString();
    return QStringLiteral("Test cases vary the first %1 of the %2 attributes read")
        .arg(kMaxVaried)
        .arg(attributesRead);
}

void apply(SampleMediaFile &sample, const QList<uint8_t> &rows, int combination)
{
    // Attributes past kMaxVaried stay present in every combination.
    for (int i = 0; i < rows.size(); ++i)
        sample.setPresent(rows[i], i >= kMaxVaried || !(combination & (1 << i)));
}

} // namespace TestCases

ExpressionPreviewModel::ExpressionPreviewModel(const CMediaDynamicString &expression, int attribute,
                                               bool parseMode, std::vector<CMediaFile *> files,
                                               QObject *parent)
    : QAbstractTableModel(parent)
    , m_expression(expression)
    , m_attribute(attribute)
    , m_parseMode(parseMode)
    , m_files(std::move(files))
{
    // Rows start at the file count until refresh() reshapes the table.
    m_rows = int(m_files.size());
}

void ExpressionPreviewModel::setSource(Source source)
{
    // Parse mode has only one source, and the same source again changes nothing.
    if (m_parseMode || source == m_source)
        return;
    beginResetModel();
    m_source = source;
    m_cache.clear();
    endResetModel();
    refresh();
}

void ExpressionPreviewModel::refresh()
{
    // Clearing m_read makes every file's values be checked again for the new expression.
    m_rowsRead.clear();
    m_read.clear();
    m_expression.CollectAttributes(m_rowsRead, true);
    // Parse mode also waits for the parsed attribute, since column 0 shows its current value.
    if (m_parseMode && !m_rowsRead.contains(uint8_t(m_attribute)))
        m_rowsRead.append(uint8_t(m_attribute));
    QList<uint8_t> attributes;
    if (m_parseMode || m_source == Source::TestCases)
        m_expression.CollectAttributes(attributes, false);
    int rows = int(m_files.size());
    int columns = 1;
    if (m_parseMode) {
        attributes.removeAll(uint8_t(m_attribute)); // column 0 shows the source already
        if (attributes.size() > kMaxParseColumns)
            attributes.resize(kMaxParseColumns);
        columns = 1 + int(attributes.size());
    } else if (m_source == Source::TestCases) {
        // The full count is kept before cutting the list, for the header note.
        m_attributesRead = int(attributes.size());
        if (attributes.size() > TestCases::kMaxVaried)
            attributes.resize(TestCases::kMaxVaried);
        rows = TestCases::rowCount(m_attributesRead);
    }
    m_cache.clear();
    if (rows != m_rows || columns != m_columns || attributes != m_attributes) {
        beginResetModel();
        m_rows = rows;
        m_columns = columns;
        m_attributes = attributes;
        endResetModel();
    } else if (m_rows > 0) {
        // Same shape: the view asks again for the rows it shows, and keeps its scroll position.
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1), {Qt::DisplayRole});
    }
    // Sent on every refresh, since the note or the column names can change with the same shape.
    emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
}

int ExpressionPreviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ExpressionPreviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QString ExpressionPreviewModel::cellText(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return QString();
    // Each row is worked out once and cached until refresh(), setSource() or rowsRead() drops it.
    // A row shorter than the columns, such as the one-cell reading placeholder, leaves the rest
    // empty.
    auto found = m_cache.constFind(row);
    if (found == m_cache.constEnd())
        found = m_cache.insert(row, computeRow(row));
    return column < found->size() ? found->at(column) : QString();
}

QStringList ExpressionPreviewModel::computeRow(int row) const
{
    // Nothing to show before the editor compiled the expression.
    if (!(m_expression.GetFlags() & (CMediaDynamicString::DSF_RENDER | CMediaDynamicString::DSF_PARSER)))
        return {};
    // A file read once that still lacks values (it cannot be read) is shown as it is.
    if ((m_parseMode || m_source == Source::SelectedFiles) && !m_read.count(row) &&
        !valuesKnown(m_files[size_t(row)])) {
        // The placeholder is cached like a result; rowsRead() removes it once the read is done.
        readLater(row);
        return {readingText()};
    }
    if (m_parseMode) {
        const CMediaFile *file = m_files[size_t(row)];
        // Column 0 is the file's current value, then one column per attribute: its capture or "[No
        // Match]".
        QStringList cells{file->GetField(m_attribute)};
        CMediaDynamicString::CaptureMap captures;
        m_expression.MatchAttribute(file, captures);
        for (const uint8_t attribute : m_attributes) {
            const auto captured = captures.find(attribute);
            cells.append(captured == captures.end() ? QStringLiteral("[No Match]") : captured->second);
        }
        return cells;
    }
    if (m_source == Source::SelectedFiles)
        return {QStringLiteral("> ") + m_expression.Evaluate(m_files[size_t(row)])};
    // Even rows are headings and odd rows results of combination row / 2: row 5 shows combination
    // 2, with the second attribute missing.
    const int combination = row / 2;
    if (row % 2 == 0)
        return {TestCases::heading(m_attributes, combination)};
    // The shared sample is changed to the combination before each evaluation, so it holds no state
    // between rows.
    TestCases::apply(m_sample, m_attributes, combination);
    return {QStringLiteral("> ") + m_expression.Evaluate(m_sample.file())};
}

bool ExpressionPreviewModel::valuesKnown(const CMediaFile *file) const
{
    // An expression that reads no attributes needs no read, since all_of holds on an empty list.
    return std::all_of(m_rowsRead.begin(), m_rowsRead.end(),
                       [file](uint8_t row) { return file->IsFieldKnown(row); });
}

void ExpressionPreviewModel::readLater(int row) const
{
    // A row already queued or in flight is not queued twice.
    if (m_reading.count(row) || std::find(m_toRead.begin(), m_toRead.end(), row) != m_toRead.end())
        return;
    // Only the first queued row arms the zero timer; rows queued in the same pass of the event
    // loop join it, so one startReads() takes them all.
    m_toRead.push_back(row);
    // The rows a paint asks for go to one worker.
    if (m_toRead.size() == 1)
        QTimer::singleShot(0, const_cast<ExpressionPreviewModel *>(this),
                           &ExpressionPreviewModel::startReads);
}

void ExpressionPreviewModel::startReads()
{
    // The queue is emptied first, so rows queued while this batch runs start a new batch.
    std::vector<int> rows = std::exchange(m_toRead, {});
    if (rows.empty())
        return;
    std::vector<CMediaFile *> files;
    for (int row : rows) {
        m_reading.insert(row);
        CMediaFile *file = m_files[size_t(row)];
        // Each pinned file is unpinned in the posted callback, whether or not the model still
        // exists.
        file->Pin(); // until the worker is done with it
        files.push_back(file);
    }
    // The worker gets its own copy of the list and a guarded pointer, so it never touches the
    // model.
    const QList<uint8_t> wanted = m_rowsRead;
    QPointer<ExpressionPreviewModel> model(this);
    platform::jobPool()->start(platform::handOff([files, rows, wanted, model] {
        // One value read parses the file and keeps all of its values; it waits for a save
        // that holds the file.
        for (CMediaFile *file : files)
            for (uint8_t row : wanted)
                if (!file->IsFieldKnown(row)) {
                    (void)file->GetField(row);
                    // One read per file is enough, so the rest of the attributes are skipped.
                    break;
                }
        // Posted to the application object so the unpinning and rowsRead() run on the UI thread,
        // the latter only if the model is still alive.
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([files, rows, model] {
                                      for (CMediaFile *file : files)
                                          file->Unpin();
                                      if (model)
                                          model->rowsRead(rows);
                                  }),
                                  Qt::QueuedConnection);
    }));
}

void ExpressionPreviewModel::rowsRead(const std::vector<int> &rows)
{
    for (int row : rows) {
        // Rows past the current row count, left from an earlier shape, are marked read but signal
        // nothing.
        m_reading.erase(row);
        m_read.insert(row);
        if (row >= m_rows)
            continue;
        m_cache.remove(row);
        emit dataChanged(index(row, 0), index(row, m_columns - 1), {Qt::DisplayRole});
    }
}

QVariant ExpressionPreviewModel::data(const QModelIndex &index, int role) const
{
    // Only display text; cells are plain strings.
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return cellText(index.row(), index.column());
}

QVariant ExpressionPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    // Outside parse mode every section shows the test-case note, or nothing for the selected
    // files.
    if (!m_parseMode)
        return m_source == Source::TestCases ? TestCases::note(m_attributesRead) : QString();
    // Column 0 is "Current" plus the parsed attribute's name; the rest follow m_attributes.
    if (section == 0)
        return QStringLiteral("Current ") + QString::fromUtf8(g_Fields[m_attribute].Name);
    if (section - 1 < m_attributes.size())
        return QString::fromUtf8(g_Fields[m_attributes[section - 1]].Name);
    return {};
}
