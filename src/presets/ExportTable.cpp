#include "ExportTable.h"

#include "ParamExchange.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"

#include <QSaveFile>
#include <QStringEncoder>

#include <algorithm>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Appends the text with the characters HTML gives a meaning written as entities, as
// QString::toHtmlEscaped does, without a copy of the text when none occurs.
void appendEscaped(QString &out, const QString &text)
{
    const QChar *chars = text.constData();
    const qsizetype n = text.size();
    qsizetype plain = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = chars[i].unicode();
        if (c != u'<' && c != u'>' && c != u'&' && c != u'"')
            continue;
        out.append(chars + plain, i - plain);
        out += c == u'<'   ? QStringLiteral("&lt;")
               : c == u'>' ? QStringLiteral("&gt;")
               : c == u'&' ? QStringLiteral("&amp;")
                           : QStringLiteral("&quot;");
        plain = i + 1;
    }
    out.append(chars + plain, n - plain);
}

// A group's entries: -1 its title row (the key), 0 the heading, r > 0 the file of list row r-1.
using Groups = std::map<QString, std::vector<int>>;

} // namespace

const QList<ExportStyle> &ExportTable::Styles()
{
    static const QList<ExportStyle> styles = {
        {QStringLiteral("Simple"), QString(), QString(), QStringLiteral("font-size:20; font-weight: bold;"),
         QStringLiteral("font-size:18; padding:25; height:55;"), QString(), QString()},
        {QStringLiteral("Black"), QStringLiteral("font-size:12; color: #FFFFFF;"),
         QStringLiteral("font-size:12; color: #FFFFFF;"),
         QStringLiteral("font-size:20; font-weight: bold;  color: #FFFFFF;"),
         QStringLiteral("font-size:18;  background-color: #000000; padding:25; height:55; color: #666666;"),
         QString(), QStringLiteral("background-color: #000000; color: #FFFFFF;")},
        {QStringLiteral("Grayscale"),
         QStringLiteral("font-size:12; background-color: #B4B4B4; color: #666666;"),
         QStringLiteral("font-size:12; background-color: #CCCCCC; color: #666666;"),
         QStringLiteral("font-size:20; font-weight: bold; \tbackground-color: #636563;\tcolor: #CECFCE;"),
         QStringLiteral("font-size:18;  background-color: #AAAAAA; color: #666666; padding:25; height:55;"),
         QString(), QStringLiteral("background-color: #E2E2E2;\tcolor: #666666;")},
        {QStringLiteral("Colorful"),
         QStringLiteral("font-size:12; background-color:#663399; color: #C8ACC8;"),
         QStringLiteral("font-size:12; background-color:#CC3366; color: #7D0000;"),
         QStringLiteral("font-size:20; font-weight: bold; background-color:#3F1E60; color: #9999FF; "),
         QStringLiteral("font-size:18; color: #666666; padding:25; height:55;"), QString(),
         QStringLiteral("background-color: #F7DFE7;")},
    };
    return styles;
}

const ExportStyle *ExportTable::FindStyle(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    for (const ExportStyle &style : Styles())
        if (style.name.compare(name, Qt::CaseInsensitive) == 0)
            return &style;
    return nullptr;
}

QList<std::pair<QString, QString>> ExportTable::DefaultColumns()
{
    QList<std::pair<QString, QString>> columns = {
        {QStringLiteral("Path"), QStringLiteral("<loc>/<fn>.<ext>")}};
    for (int row : {FieldYear, FieldAlbum, FieldTitle, FieldTrack, FieldArtist})
        columns.append({QString::fromUtf8(g_Fields[row].Name),
                        QLatin1Char('<') + QString::fromLatin1(g_Fields[row].Keyword) + QLatin1Char('>')});
    return columns;
}

int ExportTable::TextWidth(const QString &text)
{
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate())
            ++width;
    return width;
}

namespace {

// Text goes to the sink in pieces of about this many characters, so that a long table is never
// held whole on its way to a file.
constexpr qsizetype kChunk = 16 * 1024;

class ChunkWriter {
public:
    explicit ChunkWriter(const ExportTable::Sink &sink)
        : m_sink(sink)
    {
        out.reserve(kChunk + 1024);
    }
    ~ChunkWriter() { flush(); }
    ChunkWriter(const ChunkWriter &) = delete;
    ChunkWriter &operator=(const ChunkWriter &) = delete;

    // After each row: a full piece goes on.
    void rowDone()
    {
        if (out.size() >= kChunk)
            flush();
    }
    void flush()
    {
        if (!out.isEmpty())
            m_sink(out);
        out.resize(0); // keeps the capacity
    }

    QString out;

private:
    const ExportTable::Sink &m_sink;
};

struct HtmlMarkup {
    const QString cellStart = QStringLiteral("\t\t<td nowrap>");
    const QString cellEnd = QStringLiteral("&nbsp;</td>\r\n");
    const QString rowStart = QStringLiteral("\t<tr style='");
};

void htmlTitleRow(QString &out, const ExportStyle &style, int columns, const QString &text)
{
    out += QStringLiteral("\t<tr style='");
    out += style.groupRow;
    out += QStringLiteral("'>\r\n\t\t<td nowrap colspan=");
    out += QString::number(columns);
    out += QLatin1Char('>');
    appendEscaped(out, text);
    out += QStringLiteral("</td>\r\n\t</tr>\r\n");
}

// The heading (entry 0 of its group) or a data row: odd entries take the odd style.
void htmlRow(QString &out, const ExportStyle &style, size_t entry, const QString *cells, int columns)
{
    static const HtmlMarkup markup;
    out += markup.rowStart;
    if (entry == 0) {
        out += style.headerRow;
        out += QStringLiteral("' align=center >\r\n");
    } else {
        out += entry % 2 ? style.oddRows : style.evenRows;
        out += QStringLiteral("' >\r\n");
    }
    for (int c = 0; c < columns; ++c) {
        out += markup.cellStart;
        appendEscaped(out, cells[c]);
        out += markup.cellEnd;
    }
    out += entry == 0 ? QStringLiteral("</tr>\r\n") : QStringLiteral("\t</tr>\r\n");
}

} // namespace

namespace {

using Compiled = std::vector<std::unique_ptr<CMediaDynamicString>>;

Compiled compile(const QStringList &expressions, int columns)
{
    Compiled compiled;
    for (int c = 0; c < columns; ++c)
        compiled.push_back(std::make_unique<CMediaDynamicString>(expressions[c], 0, true));
    return compiled;
}

// The data rows 1..files of an ungrouped HTML table, in order. A long table is cut into blocks
// that several threads evaluate at once, each over expressions compiled for it alone (they
// share no flag word to fight over), and every block's files are only read; the calling thread
// hands the finished blocks on in order, and a thread never runs more than a few blocks ahead.
// Where a file's writer takes blocks already turned into UTF-8 (on the threads that made them).
using BytesSink = std::function<void(QByteArray &&bytes)>;

void writeHtmlRows(const ExportStyle &style, const QStringList &expressions, const Compiled &compiled,
                   const ExportTable::Rows &rows, int files, ChunkWriter &writer, const BytesSink *bytesSink,
                   const std::stop_token &stop)
{
    const int columns = int(compiled.size());
    auto evaluateBlock = [&](const Compiled &compiled, const std::vector<const CMediaFile *> &block,
                             int first, QString &out) {
        std::vector<QString> row(static_cast<size_t>(columns));
        for (size_t i = 0; i < block.size(); ++i) {
            for (int c = 0; c < columns; ++c)
                compiled[size_t(c)]->Evaluate(block[i], row[size_t(c)]);
            htmlRow(out, style, size_t(first) + i, row.data(), columns);
        }
    };
    constexpr int kBlock = 1024;
    const int threads = std::min(4, int(std::thread::hardware_concurrency()) - 1);
    if (files <= kBlock || threads < 1) {
        std::vector<const CMediaFile *> one(1);
        for (int r = 1; r <= files && !stop.stop_requested(); ++r) {
            one[0] = rows.fileAt(r - 1);
            evaluateBlock(compiled, one, r, writer.out);
            writer.rowDone();
        }
        return;
    }
    // The files are taken here, on the caller's thread, which owns the list they come from.
    std::vector<const CMediaFile *> all(static_cast<size_t>(files));
    for (int r = 0; r < files; ++r)
        all[size_t(r)] = rows.fileAt(r);
    const int blocks = (files + kBlock - 1) / kBlock;
    const int ahead = 2 * threads;
    std::vector<QString> done(static_cast<size_t>(blocks));
    std::vector<QByteArray> doneBytes(static_cast<size_t>(blocks));
    std::vector<char> ready(static_cast<size_t>(blocks), 0);
    std::mutex lock;
    std::condition_variable changed;
    int next = 0;   // the next block to evaluate
    int handed = 0; // the blocks handed on so far
    auto work = [&] {
        const Compiled own = compile(expressions, columns);
        for (;;) {
            int b = 0;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return next >= blocks || next < handed + ahead; });
                if (next >= blocks)
                    return;
                b = next++;
            }
            const int first = b * kBlock;
            const int count = std::min(kBlock, files - first);
            const std::vector<const CMediaFile *> part(all.begin() + first, all.begin() + first + count);
            QString text;
            if (!stop.stop_requested()) { // once stopped, the blocks left are handed on empty
                text.reserve(qsizetype(count) * 256);
                evaluateBlock(own, part, first + 1, text);
            }
            QByteArray bytes;
            if (bytesSink) {
                bytes = text.toUtf8();
                text.clear();
            }
            std::lock_guard guard(lock);
            done[size_t(b)] = std::move(text);
            doneBytes[size_t(b)] = std::move(bytes);
            ready[size_t(b)] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (int b = 0; b < blocks; ++b) {
        QString text;
        QByteArray bytes;
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return ready[size_t(b)] != 0; });
            text = std::move(done[size_t(b)]);
            bytes = std::move(doneBytes[size_t(b)]);
            handed = b + 1;
            changed.notify_all();
        }
        writer.flush();
        if (bytesSink) {
            (*bytesSink)(std::move(bytes));
            continue;
        }
        writer.out = std::move(text);
        writer.flush();
    }
    for (std::thread &thread : pool)
        thread.join();
}

} // namespace

namespace {
void writeTable(const ExportTable::Options &options, const ExportTable::Rows &rows, bool preview,
                const ExportTable::Sink &sink, const BytesSink *bytesSink, const std::stop_token &stop = {});
} // namespace

void ExportTable::WriteTable(const Options &options, const Rows &rows, bool preview, const Sink &sink)
{
    writeTable(options, rows, preview, sink, nullptr);
}

namespace {

void writeTable(const ExportTable::Options &options, const ExportTable::Rows &rows, bool preview,
                const ExportTable::Sink &sink, const BytesSink *bytesSink, const std::stop_token &stop)
{
    const ExportStyle *style = ExportTable::FindStyle(options.styleName);
    const int files = preview ? std::min(rows.count, ExportTable::kPreviewFiles) : rows.count;
    const int columns = int(std::min(options.labels.size(), options.expressions.size()));
    if (columns == 0 || files < 0 || !rows.fileAt)
        return;
    const bool grouping = !options.groupExpression.isEmpty();
    const Compiled compiled = compile(options.expressions, columns);
    ChunkWriter writer(sink);
    QString &out = writer.out;
    if (style) {
        out += QStringLiteral("<table style='");
        out += style->table;
        out += QStringLiteral("' border=1 cellspacing=0 cellpadding=4 >\r\n");
    }

    // An ungrouped HTML table needs neither widths nor another order: its rows are written as
    // their files are evaluated, and no cell outlives its row.
    if (style && !grouping) {
        std::vector<QString> row(options.labels.begin(), options.labels.begin() + columns);
        htmlRow(out, *style, 0, row.data(), columns);
        writeHtmlRows(*style, options.expressions, compiled, rows, files, writer, bytesSink, stop);
        out += QStringLiteral("</table>\r\n");
        return;
    }

    CMediaDynamicString group;
    if (grouping)
        group.SetExpression(options.groupExpression, 0, true);
    std::vector<int> widths(size_t(columns), 0);
    // Row-major cells of the heading and every file.
    std::vector<QString> cells(size_t(files + 1) * size_t(columns));
    for (int c = 0; c < columns; ++c) {
        cells[size_t(c)] = options.labels[c];
        widths[size_t(c)] = ExportTable::TextWidth(options.labels[c]);
    }
    Groups groups;
    std::vector<int> *ungrouped = &groups[QString()];
    ungrouped->push_back(0);
    for (int r = 1; r <= files; ++r) {
        if (stop.stop_requested())
            return;
        const CMediaFile *file = rows.fileAt(r - 1);
        std::vector<int> *entries = ungrouped;
        if (grouping) {
            const auto [at, isNew] = groups.try_emplace(group.Evaluate(file));
            entries = &at->second;
            if (isNew)
                entries->push_back(-1);
        }
        entries->push_back(r);
        QString *row = &cells[size_t(r) * size_t(columns)];
        for (int c = 0; c < columns; ++c) {
            row[c] = compiled[size_t(c)]->Evaluate(file);
            if (!style)
                widths[size_t(c)] = std::max(widths[size_t(c)], ExportTable::TextWidth(row[c]));
        }
    }

    for (const auto &[key, entries] : groups) {
        for (size_t j = 0; j < entries.size(); ++j) {
            const int entry = entries[j];
            const QString *row = entry >= 0 ? &cells[size_t(entry) * size_t(columns)] : nullptr;
            // With one column the heading has one cell and is shown as a title too.
            const bool title = grouping && j == 0 && (entry < 0 || columns == 1);
            const QString &titleText = entry < 0 ? key : row[0];
            if (style) {
                if (title)
                    htmlTitleRow(out, *style, columns, titleText);
                else
                    htmlRow(out, *style, j, row, columns);
            } else {
                if (title) {
                    out += QStringLiteral("\r\n ");
                    out += titleText;
                } else {
                    out += QStringLiteral("    ");
                    for (int c = 0; c < columns; ++c) {
                        out += row[c];
                        out.append(QString(widths[size_t(c)] - ExportTable::TextWidth(row[c]) + 3,
                                           QLatin1Char(' ')));
                    }
                }
                out += j == 0 ? QStringLiteral("\r\n\r\n") : kCrLf;
            }
            writer.rowDone();
        }
    }
    if (style)
        out += QStringLiteral("</table>\r\n");
}

} // namespace

QString ExportTable::BuildTable(const Options &options, const Rows &rows, bool preview)
{
    QString table;
    WriteTable(options, rows, preview, [&table](QStringView chunk) { table += chunk; });
    return table;
}

QString ExportTable::PageStart(const Options &options)
{
    const ExportStyle *style = FindStyle(options.styleName);
    if (!style)
        return {};
    // The page is written as UTF-8 and says so, or a browser would guess another code page.
    return QStringLiteral("<html>\r\n<head><meta charset=\"utf-8\"></head>\r\n<body style=' ") + style->body +
           QStringLiteral(" ' >\r\n");
}

QString ExportTable::PageEnd(const Options &options)
{
    return FindStyle(options.styleName) ? QStringLiteral("\r\n</body>\r\n</html>") : QString();
}

namespace {

// Turns the table's pieces into UTF-8 and writes them on a thread of its own, so that the disk
// works while the next rows are evaluated. At most kMaxWaiting pieces wait, which bounds the
// memory a long table takes on its way out.
class PageWriter {
public:
    explicit PageWriter(QSaveFile &file)
        : m_file(file)
        , m_thread([this] { run(); })
    {}
    ~PageWriter() { finish(); }
    PageWriter(const PageWriter &) = delete;
    PageWriter &operator=(const PageWriter &) = delete;

    void add(QStringView text)
    {
        if (!text.isEmpty())
            push({text.toString(), QByteArray()});
    }
    // A piece already in UTF-8.
    void addBytes(QByteArray &&bytes)
    {
        if (!bytes.isEmpty())
            push({QString(), std::move(bytes)});
    }
    // Waits until everything added is written; false when a write failed.
    bool finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
            m_ready.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
        return m_ok;
    }

private:
    static constexpr size_t kMaxWaiting = 64;
    // The commit waits until the file is on the disk; writing back as the table goes leaves it
    // little to wait for.
    static constexpr qint64 kWriteBackStep = qint64(1) << 20;

    // Text to turn into UTF-8, or bytes already turned.
    using Piece = std::pair<QString, QByteArray>;

    void push(Piece piece)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_waiting.size() < kMaxWaiting; });
        m_waiting.push_back(std::move(piece));
        m_ready.notify_one();
    }

    void run()
    {
        QStringEncoder toUtf8(QStringEncoder::Utf8);
        QByteArray bytes;
        qint64 writtenBack = 0;
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_done || !m_waiting.empty(); });
                if (m_waiting.empty())
                    return;
                piece = std::move(m_waiting.front());
                m_waiting.pop_front();
                m_room.notify_one();
            }
            if (!m_ok)
                continue; // the rest is dropped, but the producer must not wait for room
            const QByteArray *out = &piece.second;
            qsizetype size = piece.second.size();
            if (!piece.first.isEmpty()) {
                bytes.resize(toUtf8.requiredSpace(piece.first.size()));
                size = toUtf8.appendToBuffer(bytes.data(), piece.first) - bytes.data();
                out = &bytes;
            }
            m_ok = m_file.write(out->constData(), size) == size;
            if (m_ok && m_file.pos() - writtenBack >= kWriteBackStep && m_file.flush()) {
                ::sync_file_range(m_file.handle(), writtenBack, m_file.pos() - writtenBack,
                                  SYNC_FILE_RANGE_WRITE);
                writtenBack = m_file.pos();
            }
        }
    }

    QSaveFile &m_file;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<Piece> m_waiting;
    bool m_done = false;
    bool m_ok = true; // written by the thread only, read after the join
    std::thread m_thread;
};

} // namespace

bool ExportTable::Export(const Options &options, const Rows &rows, const QString &path, QString *whyNot,
                         std::stop_token stop)
{
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        PageWriter writer(file);
        const Sink add = [&writer](QStringView text) { writer.add(text); };
        const BytesSink addBytes = [&writer](QByteArray &&bytes) { writer.addBytes(std::move(bytes)); };
        add(PageStart(options));
        writeTable(options, rows, false, add, &addBytes, stop);
        add(PageEnd(options));
        written = writer.finish();
    }
    if (stop.stop_requested()) {
        file.cancelWriting();
        if (whyNot)
            *whyNot = QStringLiteral("the export to '%1' was cancelled").arg(path);
        return false;
    }
    if (!written || !file.commit()) {
        if (whyNot)
            *whyNot = QStringLiteral("cannot write '%1': %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void ExportTable::Options::Exchange(QString &text, bool store)
{
    CParamExchange ex(&text, store ? CParamExchange::Direction::Store : CParamExchange::Direction::Load);
    ex.ParseText();
    ex.ExchangeString(QStringLiteral("style"), styleName, QString());
    ex.ExchangeString(QStringLiteral("group"), groupExpression, QString());
    // Columns are written only when they are not the defaults; a line break cannot be kept in
    // a parameter line, so it becomes a blank.
    const QList<std::pair<QString, QString>> defaults = DefaultColumns();
    bool same = labels.size() == defaults.size() && expressions.size() == defaults.size();
    for (qsizetype i = 0; same && i < defaults.size(); ++i)
        same = labels[i] == defaults[i].first && expressions[i] == defaults[i].second;
    int count = store ? (same ? -1 : int(std::min(labels.size(), expressions.size()))) : -1;
    ex.ExchangeInt(QStringLiteral("columns"), count, -1);
    if (count < 0) {
        if (!store) {
            labels.clear();
            expressions.clear();
            for (const auto &[label, expression] : defaults) {
                labels << label;
                expressions << expression;
            }
        }
        return;
    }
    // A column count from a damaged text is bounded by what the text could hold.
    if (!store) {
        count = std::min(count, int(text.size()));
        labels = QStringList(count);
        expressions = QStringList(count);
    }
    for (int i = 0; i < count; ++i) {
        if (store) {
            labels[i]
                .replace(QLatin1Char('\r'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
            expressions[i]
                .replace(QLatin1Char('\r'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        ex.ExchangeString(QStringLiteral("label%1").arg(i + 1), labels[i], QString());
        ex.ExchangeString(QStringLiteral("expr%1").arg(i + 1), expressions[i], QString());
    }
}
