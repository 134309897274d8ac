/*
 * Builds a suggestion menu as a flat list of items for a view to render. It starts with a spacer,
 * then either the ignore/keep block for one file's suggested value or a plain header. Then come
 * the file-name parser's candidates and, after them, distinct values of the same attribute
 * gathered from the file list. Choices after the fixed ones get ids counting up from kFirstOtherId
 * in the order they are added, and chosenText() turns the ignore choice into empty text.
 */
#include "EditorSuggestions.h"

#include "expressions/FileNameParser.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QSet>

namespace EditorSuggestions {

namespace {

Item choice(const QString &text, int id, bool isDefault = false)
{
    return Item{Item::Kind::Choice, text, id, isDefault};
}

Item header(const QString &text)
{
    return Item{Item::Kind::Header, text, 0, false};
}

Item separator()
{
    return Item{Item::Kind::Separator, QString(), 0, false};
}

// Up to a little more than the limit of distinct values of the attribute in the list, walked
// from its last row up.
QStringList listValues(int row, const ListAccess &list)
{
    QStringList values;
    if (!list.count || !list.fileAt)
        return values;
    QSet<QString> seen;
    // Walking from the last row up, the loop stops only once the limit is passed, so up to
    // kListValueLimit + 1 distinct values come back. An empty value takes one of those places,
    // though build() drops it.
    for (int i = list.count() - 1; i >= 0 && seen.size() <= kListValueLimit; --i) {
        const CMediaFile *file = list.fileAt(i);
        if (!file)
            continue;
        const QString value = file->GetField(row);
        if (!seen.contains(value)) {
            seen.insert(value);
            values << value;
        }
    }
    return values;
}

} // namespace

QList<Item> build(int row, CMediaFile *file, const ListAccess &list)
{
    QList<Item> items;
    items << Item{Item::Kind::Spacer, QStringLiteral(" "), 0, false};
    const bool valueSuggested =
        file && row >= 1 && row <= 11 && (file->GetRowState(row) & CMediaFile::StateSuggested);
    // Rows 0 and above 11 count as suggested whatever the file's state, and rows 1 to 11 only when
    // the state bit is set. Only in that second case is a parser candidate equal to the current
    // value skipped.
    const bool suggested = row == 0 || row > 11 || valueSuggested;
    const QString current = file ? file->GetField(row) : QString();
    if (file && suggested) {
        items << choice(QStringLiteral("Ignore Suggestion"), kIgnoreId);
        items << header(QStringLiteral("Or Apply:"));
        items << separator();
        items << choice(current, kCurrentId, true);
    } else {
        items << header(QStringLiteral("Suggestions:"));
    }

    int nextId = kFirstOtherId;
    if (file) {
        const CFileNameParser parser(file);
        QString text;
        int iterator = 0;
        while (parser.GetNextSuggestion(text, iterator)) {
            if (valueSuggested && text == current)
                continue; // already offered as the value the file has
            items << choice(text, nextId++);
        }
    }

    if (row != FieldTitle) {
        bool first = true;
        for (const QString &value : listValues(row, list)) {
            if (value.isEmpty())
                continue;
            if (first && items.size() > 1)
                items << separator();
            first = false;
            items << choice(value, nextId++);
        }
    }
    return items;
}

QString chosenText(const Item &item)
{
    // Every other item, a header included, yields its own text.
    return item.id == kIgnoreId ? QString() : item.text;
}

} // namespace EditorSuggestions
