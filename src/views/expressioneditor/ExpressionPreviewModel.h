#pragma once

#include "SampleMediaFile.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <set>
#include <vector>

class CMediaDynamicString;
class CMediaFile;

// The made-up combinations of present and missing attributes the test-case preview renders.
namespace TestCases {
// At most this many attributes vary: 2 × 2^8 rows is a list one can read, while 2^n grows past
// millions of rows (and past int) for the long expressions presets hold.
inline constexpr int kMaxVaried = 8;
int variedCount(int attributesRead);
int rowCount(int attributesRead);
// The heading row of combination `c` (bit i set: the i-th attribute read is missing).
QString heading(const QList<uint8_t> &rows, int combination);
// Says how many attributes vary when more were read; empty otherwise.
QString note(int attributesRead);
// Gives the sample file combination `c`: varied rows present or empty, the others present.
void apply(SampleMediaFile &sample, const QList<uint8_t> &rows, int combination);
} // namespace TestCases

// The rows under the Expression Editor: the expression rendered for each selected file, or for
// the test cases on the sample file, or (parse mode) what the pattern captures from each selected
// file, one column per attribute it writes. Rows are computed only when a view asks for them and
// kept until the next refresh, so a selection of any size costs only the rows in sight. A file
// whose values the expression reads are not in memory yet (its file must be parsed, and a save
// may hold it for seconds) shows kReading until a worker has read them. UI thread only.
class ExpressionPreviewModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Source { SelectedFiles, TestCases };
    static constexpr int kMaxParseColumns = 9;
    // What a row shows while its file's values are read.
    static QString readingText() { return QStringLiteral("(reading...)"); }

    // `expression` is the editor's, compiled by the editor before each refresh.
    ExpressionPreviewModel(const CMediaDynamicString &expression, int attribute, bool parseMode,
                           std::vector<CMediaFile *> files, QObject *parent = nullptr);

    void setSource(Source source);
    // Rebuilds the columns and row count from the expression and forgets the computed rows.
    void refresh();

    // The text of one cell, computed now if need be.
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList computeRow(int row) const;
    // Whether every value the expression reads of the file is in memory.
    bool valuesKnown(const CMediaFile *file) const;
    // Has the rows' files read on a worker; each row is computed again once its file is read.
    void readLater(int row) const;
    void startReads();
    void rowsRead(const std::vector<int> &rows);

    const CMediaDynamicString &m_expression;
    const int m_attribute;
    const bool m_parseMode;
    const std::vector<CMediaFile *> m_files;
    Source m_source = Source::SelectedFiles;
    QList<uint8_t> m_attributes;
    int m_attributesRead = 0;
    int m_rows = 0;
    int m_columns = 1;
    mutable SampleMediaFile m_sample;
    mutable QHash<int, QStringList> m_cache;
    QList<uint8_t> m_rowsRead;         // the rows the expression reads of each file
    mutable std::vector<int> m_toRead; // rows waiting for the next worker
    mutable std::set<int> m_reading;   // rows whose files a worker reads
    std::set<int> m_read;              // rows whose files a worker read since the last refresh
};
