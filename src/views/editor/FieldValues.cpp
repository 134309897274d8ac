/*
 * Turns one attribute's values over the selected files into clipboard text and back, and ranks
 * them by frequency. multipleLines() writes one line per file. splitLines() and lineFor() read
 * such text back, with line i going to the file at index i.
 */
#include "FieldValues.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace FieldValues {

QString multipleLines(const std::vector<CMediaFile *> &files, int attribute)
{
    QString text;
    for (const CMediaFile *file : files)
        text += file->GetField(attribute) + QLatin1Char('\n');
    return text;
}

std::optional<QStringList> splitLines(const QString &text)
{
    const qsizetype first = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    if (first < 0)
        return std::nullopt;
    QString separator = QStringLiteral("\n");
    if (text[first] == QLatin1Char('\r'))
        separator = first + 1 < text.size() && text[first + 1] == QLatin1Char('\n') ? QStringLiteral("\r\n")
                                                                                    : QStringLiteral("\r");
    // Worked: "a\r\nb\r\n" first breaks at a CR followed by LF, so it splits on CR LF into "a",
    // "b" and an empty last piece, giving ["a", "b"].
    const QStringList pieces = text.split(separator);
    QStringList lines;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Trimming happens here, but the last-piece test reads the untrimmed text, so a last piece
        // of only spaces still yields an empty line.
        const QString piece = pieces[i].trimmed();
        // The text after the last separator counts only when there is some.
        if (i == pieces.size() - 1 && pieces[i].isEmpty())
            break;
        lines << piece;
    }
    return lines;
}

std::optional<QString> lineFor(const QStringList &lines, int index, int attribute)
{
    if (index < lines.size())
        return lines[index];
    if (attribute == FieldFileName)
        return std::nullopt;
    return QString();
}

QStringList frequentValues(const std::vector<CMediaFile *> &files, int attribute, int maximum)
{
    struct ValueCount {
        QString value;
        int count;
    };
    std::vector<ValueCount> counts; // in the order the values first appear
    QHash<QString, size_t> positions;
    for (const CMediaFile *file : files) {
        const QString value = file->GetField(attribute);
        if (value.isEmpty())
            continue;
        const auto found = positions.constFind(value);
        if (found != positions.constEnd()) {
            ++counts[*found].count;
        } else {
            positions.insert(value, counts.size());
            counts.push_back({value, 1});
        }
    }
    // A stable sort keeps the first-met order among equal counts.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const ValueCount &a, const ValueCount &b) { return a.count > b.count; });
    // Worked: the values x, y, y, x, z count x 2, y 2 and z 1, and sort to x, y, z; with maximum 2
    // the result is x, y, and a maximum of 0 or less gives an empty list.
    QStringList out;
    for (const ValueCount &c : counts) {
        if (out.size() >= maximum)
            break;
        out << c.value;
    }
    return out;
}

} // namespace FieldValues
