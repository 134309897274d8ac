#pragma once

#include <QList>
#include <QString>

#include <functional>

class CMediaFile;

// The items of a tag editor row's suggestion menu, without a widget: for one file whose value
// is an automatic suggestion, the choice to ignore it or to keep it; the file-name analyser's
// candidates; and, except for the title, the values the row's attribute has in the file list.
namespace EditorSuggestions {

constexpr int kIgnoreId = 900; // yields the empty text: the suggestion is refused
constexpr int kCurrentId = 2;  // the file's current value, the default item
constexpr int kFirstOtherId = 3;
// The list values gathered stop once more than this many distinct ones are held.
constexpr int kListValueLimit = 10;

struct Item {
    enum class Kind { Spacer, Choice, Header, Separator };
    Kind kind = Kind::Choice;
    QString text;
    int id = 0; // choices only
    bool isDefault = false;
};

// What the menu reads of the file list: its row count and the file of a row (null for none).
struct ListAccess {
    std::function<int()> count;
    std::function<CMediaFile *(int row)> fileAt;
};

// The menu of `row` (an attribute code) for `file` (null: no single file). The first item is
// the spacer that gives the menu the row's width.
QList<Item> build(int row, CMediaFile *file, const ListAccess &list);

// The text an item yields when chosen.
QString chosenText(const Item &item);

} // namespace EditorSuggestions
