/*
 * Maps editor layouts to dialog titles and node types to the one field that OK requires, and moves
 * the editable fields between a Preset and a Values record. ValuesOf reads them from one snapshot
 * of the node, and ApplyEdit writes them back through Preset::Edit.
 */
#include "PresetEditorModel.h"

namespace Presets::PresetEditorModel {

QString TitleOf(EditorTemplate layout)
{
    switch (layout) {
    case EditorTemplate::Bookmark:
        return QStringLiteral("Bookmark Editor");
    case EditorTemplate::Form:
        return QStringLiteral("Form Editor");
    default:
        return QStringLiteral("Preset Editor");
    }
}

QString RequiredField(uint32_t type)
{
    switch (type) {
    case TypeParseAttribute:
        return QStringLiteral("Expression");
    case TypeFolderBookmark:
    case TypePlaylistBookmark:
        return QStringLiteral("Path");
    case TypeForm:
    case TypeGenerator:
    case TypeFindReplace:
    case TypeRipper:
    case TypeConverter:
    case TypeMacro:
    case TypeFavoriteGroup:
    case TypeFolder:
        return QStringLiteral("Name");
    default:
        return {};
    }
}

QString CheckRequired(uint32_t type, const QString &name, const QString &expression)
{
    const QString field = RequiredField(type);
    if (field.isEmpty())
        return {};
    // "Name" checks the name field. "Expression" and "Path" both check the expression. For
    // example, a folder bookmark with an empty expression gives "Path must not be empty".
    const QString &text = field == QLatin1String("Name") ? name : expression;
    return text.isEmpty() ? field + QStringLiteral(" must not be empty") : QString();
}

Values ValuesOf(const Preset &node)
{
    const Preset::Fields f = node.snapshot();
    return {f.type, f.flags, f.field, f.name, f.comment, f.expression};
}

void ApplyEdit(Preset &node, const Values &values, Mode mode)
{
    // Name and comment are written in both modes. NamesOnly returns before type, field, flags and
    // expression are touched.
    node.Edit([&](Preset &p) {
        p.m_name = values.name;
        p.m_comment = values.comment;
        if (mode == Mode::NamesOnly)
            return;
        p.m_type = values.type;
        p.m_field = values.field;
        p.m_flags = values.flags;
        p.m_expression = values.expression;
    });
}

} // namespace Presets::PresetEditorModel
