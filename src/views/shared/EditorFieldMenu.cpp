#include "EditorFieldMenu.h"

#include "fields/Fields.h"
#include "tags/TagFields.h"

#include <QHash>
#include <QMenu>

namespace EditorFieldMenu {

namespace {

// Short names of the tag kinds, in the order they are listed after an attribute's name.
struct KindName {
    uint32_t kind;
    const char *name;
};
constexpr KindName kKindNames[] = {
    {TagKindId3v2, "id3"}, {TagKindWindowsMedia, "wm"}, {TagKindMp4, "mp4"},
    {TagKindApe, "ape"},   {TagKindXiph, "xiph"},       {TagKindOther, "tag"},
};

// The kind's name after an attribute the kind of tag keeps. MP3 and AAC files keep the ID3v2.4
// frames only where their tag already is ID3v2.4, and the ID3v2.3 date frames nowhere: the
// rule that refuses such values where they are typed.
QString keptBy(int row, const KindName &kind)
{
    if (!FieldSupportedByTagKind(row, kind.kind))
        return QString();
    if (kind.kind == TagKindId3v2) {
        switch (TagFields::id3Place(row)) {
        case TagFields::Id3Place::Any:
            break;
        case TagFields::Id3Place::Version4:
            return QStringLiteral("id3v2.4");
        case TagFields::Id3Place::None:
            return QString();
        }
    }
    return QLatin1String(kind.name);
}

bool plainName(const char *category)
{
    // Compared by pointer, as the table's categories are.
    return category == g_FieldCategories[0] || category == g_FieldCategories[1] ||
           category == g_FieldCategories[9];
}

} // namespace

QList<Entry> entries(int selfRow, bool onlyWritable, bool onlyColumns)
{
    QList<Entry> out;
    for (int order = 0; order < kFieldCount; ++order) {
        const int row = g_FieldIndexByOrder[order];
        const FieldDef &field = g_Fields[row];
        const FieldDef &judged =
            (row == FieldSelf && selfRow > 0 && selfRow < kFieldCount) ? g_Fields[selfRow] : field;
        if (!judged.IsVisible || (onlyWritable && !judged.IsWritable) || (onlyColumns && !judged.IsColumn))
            continue;
        if (row == 0)
            continue;
        Entry entry;
        entry.row = row;
        entry.category = field.Category ? QString::fromLatin1(field.Category) : QString();
        entry.text = QString::fromUtf8(field.Name);
        if (row == FieldSelf && selfRow > 0 && selfRow < kFieldCount) {
            entry.text +=
                QStringLiteral(" = {") + QString::fromUtf8(g_Fields[selfRow].Name) + QLatin1Char('}');
        } else if (!plainName(field.Category)) {
            entry.text += QLatin1Char('\t');
            for (const KindName &kind : kKindNames)
                if (const QString name = keptBy(row, kind); !name.isEmpty())
                    entry.text += QLatin1Char(' ') + name;
        }
        out << entry;
    }
    return out;
}

void BuildFieldMenu(QMenu *menu, int selfRow, bool onlyWritable, bool onlyColumns)
{
    QHash<QString, QMenu *> subMenus; // made once, in the order categories first appear
    for (const Entry &entry : entries(selfRow, onlyWritable, onlyColumns)) {
        QMenu *target = menu;
        if (!entry.category.isEmpty()) {
            target = subMenus.value(entry.category);
            if (!target) {
                target = menu->addMenu(entry.category);
                subMenus.insert(entry.category, target);
            }
        }
        target->addAction(entry.text)->setData(entry.row);
    }
}

} // namespace EditorFieldMenu
