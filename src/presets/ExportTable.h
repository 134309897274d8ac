#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <stop_token>

class CMediaFile;

// The look of an exported HTML table: CSS texts of its rows and of the page.
struct ExportStyle {
    QString name;
    QString evenRows;
    QString oddRows;
    QString headerRow;
    QString groupRow;
    QString table;
    QString body;
};

// The list export's table: one column per expression (with a label for its heading), one row
// per listed file, grouped by a further expression when one is given, as plain text with padded
// columns or as an HTML table in one of the built-in styles. Cell values are escaped in HTML,
// since tag text is outside input. Widget-free; any thread.
class ExportTable {
public:
    struct Options {
        QStringList labels;
        QStringList expressions;
        QString groupExpression; // empty: no grouping
        QString styleName;       // empty or unknown: plain text
        // The parameter text a preset keeps them in ("key:value" lines); only what differs from
        // the defaults (no style, no grouping, the default columns) is written.
        void Exchange(QString &text, bool store);
    };

    // The files the table lists: how many, and the file of each row in display order.
    struct Rows {
        int count = 0;
        std::function<CMediaFile *(int row)> fileAt;
    };

    // The preview shows the heading and at most this many files.
    static constexpr int kPreviewFiles = 99;

    static const QList<ExportStyle> &Styles();
    // The style of that name (case does not matter); null for none.
    static const ExportStyle *FindStyle(const QString &name);
    static bool IsHtml(const QString &styleName) { return FindStyle(styleName) != nullptr; }

    // The columns a new export starts with: (label, expression) pairs.
    static QList<std::pair<QString, QString>> DefaultColumns();

    // Receives a table in pieces, in order.
    using Sink = std::function<void(QStringView chunk)>;

    // The table of the rows (at most kPreviewFiles of them for a preview); empty without
    // columns. WriteTable hands it over in pieces.
    static QString BuildTable(const Options &options, const Rows &rows, bool preview);
    static void WriteTable(const Options &options, const Rows &rows, bool preview, const Sink &sink);
    // What the file holds around the table: the HTML page's start and end; nothing for a text table.
    static QString PageStart(const Options &options);
    static QString PageEnd(const Options &options);
    // Writes the page of the whole table to `path` as UTF-8 without holding it whole: into a
    // temporary file beside `path`, then renamed into place, so that a failed write leaves any
    // earlier file whole. False with the reason. A stop asked for ends the table early and writes
    // nothing (false).
    [[nodiscard]] static bool Export(const Options &options, const Rows &rows, const QString &path,
                                     QString *whyNot, std::stop_token stop = {});

    // Characters, not UTF-16 units: a text table lines up by what a reader sees.
    static int TextWidth(const QString &text);
};
