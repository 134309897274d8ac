#include "ExportTable.h"

#include "ParamExchange.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"

#include <QSaveFile>

#include <map>
#include <memory>
#include <vector>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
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

QString ExportTable::BuildTable(const Options &options, const Rows &rows, bool preview)
{
    const ExportStyle *style = FindStyle(options.styleName);
    const int files = preview ? std::min(rows.count, kPreviewFiles) : rows.count;
    const int columns = int(std::min(options.labels.size(), options.expressions.size()));
    if (columns == 0 || files < 0 || !rows.fileAt)
        return {};
    const bool grouping = !options.groupExpression.isEmpty();
    CMediaDynamicString group;
    if (grouping)
        group.SetExpression(options.groupExpression, 0, true);
    std::vector<std::unique_ptr<CMediaDynamicString>> compiled;
    std::vector<int> widths(size_t(columns), 0);
    // Row-major cells of the heading and every file.
    std::vector<QString> cells(size_t(files + 1) * size_t(columns));
    for (int c = 0; c < columns; ++c) {
        compiled.push_back(std::make_unique<CMediaDynamicString>(options.expressions[c], 0, true));
        cells[size_t(c)] = options.labels[c];
        widths[size_t(c)] = TextWidth(options.labels[c]);
    }
    Groups groups;
    groups[QString()].push_back(0);
    for (int r = 1; r <= files; ++r) {
        const CMediaFile *file = rows.fileAt(r - 1);
        std::vector<int> *entries = &groups[QString()];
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
            widths[size_t(c)] = std::max(widths[size_t(c)], TextWidth(row[c]));
        }
    }

    QString out;
    for (const auto &[key, entries] : groups) {
        for (size_t j = 0; j < entries.size(); ++j) {
            const int entry = entries[j];
            const QString *row = entry >= 0 ? &cells[size_t(entry) * size_t(columns)] : nullptr;
            // With one column the heading has one cell and is shown as a title too.
            const bool title = grouping && j == 0 && (entry < 0 || columns == 1);
            const QString &titleText = entry < 0 ? key : row[0];
            if (!style) {
                if (title) {
                    out += QStringLiteral("\r\n ");
                    out += titleText;
                } else {
                    out += QStringLiteral("    ");
                    for (int c = 0; c < columns; ++c) {
                        out += row[c];
                        out += QString(widths[size_t(c)] - TextWidth(row[c]) + 3, QLatin1Char(' '));
                    }
                }
                out += j == 0 ? QStringLiteral("\r\n\r\n") : kCrLf;
                continue;
            }
            if (title) {
                out += QStringLiteral("\t<tr style='") + style->groupRow +
                       QStringLiteral("'>\r\n\t\t<td nowrap colspan=") + QString::number(columns) +
                       QLatin1Char('>') + escaped(titleText) + QStringLiteral("</td>\r\n\t</tr>\r\n");
                continue;
            }
            if (j == 0)
                out += QStringLiteral("\t<tr style='") + style->headerRow +
                       QStringLiteral("' align=center >\r\n");
            else
                out += QStringLiteral("\t<tr style='") + (j % 2 ? style->oddRows : style->evenRows) +
                       QStringLiteral("' >\r\n");
            for (int c = 0; c < columns; ++c)
                out +=
                    QStringLiteral("\t\t<td nowrap>") + escaped(row[c]) + QStringLiteral("&nbsp;</td>\r\n");
            out += j == 0 ? QStringLiteral("</tr>\r\n") : QStringLiteral("\t</tr>\r\n");
        }
    }
    if (!style)
        return out;
    return QStringLiteral("<table style='") + style->table +
           QStringLiteral("' border=1 cellspacing=0 cellpadding=4 >\r\n") + out +
           QStringLiteral("</table>\r\n");
}

QString ExportTable::BuildPage(const Options &options, const QString &table)
{
    const ExportStyle *style = FindStyle(options.styleName);
    if (!style)
        return table;
    // The page is written as UTF-8 and says so, or a browser would guess another code page.
    return QStringLiteral("<html>\r\n<head><meta charset=\"utf-8\"></head>\r\n<body style=' ") + style->body +
           QStringLiteral(" ' >\r\n") + table + QStringLiteral("\r\n</body>\r\n</html>");
}

bool ExportTable::WriteFile(const QString &path, const QString &text, QString *whyNot)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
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
