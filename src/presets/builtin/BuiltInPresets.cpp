/*
 * Fills the preset trees with the program's shipped content. Each builder appends nodes under the
 * folder it receives. The rows come either from the BuiltIn tables or from a tool's own numbered
 * list of built-ins, read until the tool reports no more. Table rows name their attribute by
 * keyword, which rowOf turns into a field row, and macros rebuild their tree from per-row depths.
 * InstallBuiltInPresets fetches each category folder and fills it in a fixed order, and
 * RegisterBuiltInPresets hands it and the favorites builder to the preset trees.
 */
#include "BuiltInPresets.h"

#include "BuiltInTables.h"
#include "fields/Fields.h"
#include "platform/files/Paths.h"
#include "presets/FindReplaceSettings.h"
#include "presets/GeneratorSettings.h"
#include "presets/PresetTrees.h"
#include "transcoding/Converter.h"

#include <QDir>

#include <vector>

namespace Presets {

namespace {

// The attribute row of a table's keyword; the tables name only known attributes, which the
// tests check, so an unknown one is a broken table, not input.
int rowOf(const char *keyword)
{
    // An empty keyword means the row names no attribute, so 0 is returned without a warning.
    if (!*keyword)
        return 0;
    const int row = FindFieldByKeyword(QLatin1String(keyword));
    // An unknown keyword still returns 0, so the node is added with no attribute rather than
    // dropped.
    if (!row)
        qWarning("built-in preset names no attribute '%s'", keyword);
    return row;
}

PPtr addRow(const PPtr &parent, uint32_t type, const char *keyword, const char *name, const char *expression,
            const char *comment, uint32_t flags)
{
    // The table literals are read as UTF-8. The keyword becomes a field row, and the other texts
    // become the node's name, expression and comment.
    return parent->AddChild(type, QString::fromUtf8(name), QString::fromUtf8(expression), rowOf(keyword),
                            QString::fromUtf8(comment), flags);
}

void addPresets(const PPtr &folder, std::span<const BuiltIn::PresetRow> rows)
{
    // A null folder adds nothing.
    if (!folder)
        return;
    for (const BuiltIn::PresetRow &row : rows)
        addRow(folder, row.type, row.keyword, row.name, row.expression, row.comment, 0);
}

} // namespace

void AddBuiltInRenamePresets(const PPtr &folder)
{
    addPresets(folder, BuiltIn::renamePresets());
}

void AddBuiltInParseFilenamePresets(const PPtr &folder)
{
    addPresets(folder, BuiltIn::parseFilenamePresets());
}

void AddBuiltInEditAttributePresets(const PPtr &folder)
{
    addPresets(folder, BuiltIn::editAttributePresets());
}

void AddBuiltInMacros(const PPtr &folder)
{
    if (!folder)
        return;
    // parents[d] is the node the next row of depth d goes under.
    std::vector<PPtr> parents{folder};
    for (const BuiltIn::MacroRow &row : BuiltIn::macros()) {
        // A row more than one level deeper than the current chain has no parent yet and is
        // skipped. For example, depth 2 straight after a depth-0 row finds parents of size 2.
        if (row.depth < 0 || size_t(row.depth) >= parents.size()) {
            qWarning("built-in macro step '%s' has no parent", row.name);
            continue;
        }
        // Trimming to depth + 1 drops the deeper nodes of the previous branch. For example,
        // parents {folder, M, A, B, C} with a depth-1 row becomes {folder, M}, so the row goes
        // under the macro M again.
        parents.resize(size_t(row.depth) + 1);
        // Pushing the new node lets a following row of depth + 1 become its child.
        parents.push_back(addRow(parents[size_t(row.depth)], row.type, row.keyword, row.name, row.expression,
                                 row.comment, row.flags));
    }
}

void AddBuiltInEncodePresets(const PPtr &folder, int mode)
{
    if (!folder)
        return;
    // Any mode other than 0 gives ripper presets.
    const uint32_t type = mode == 0 ? TypeConverter : TypeRipper;
    // A request that is never queued: it only writes each preset's settings text.
    SmPtr<Transcoding::CConverter> request = Transcoding::CConverter::Create(mode);
    QString text, name;
    // Indices are read from 0 up until the request reports no preset at that index. Each call
    // overwrites text and name.
    for (int i = 0; request->GetBuiltInPreset(i, &text, &name); ++i)
        folder->AddChild(type, name, text, 0, QString(), 0);
    // The request is discarded only after the last preset has been read.
    request->Discard();
}

void AddBuiltInGeneratorPresets(const PPtr &folder)
{
    if (!folder)
        return;
    QString text, name, comment;
    // The generator's built-ins are read without a settings object, and each comes with a comment.
    for (int i = 0; Playlists::GeneratorSettings::GetBuiltIn(i, text, name, comment); ++i)
        folder->AddChild(TypeGenerator, name, text, 0, comment, 0);
}

void AddBuiltInFindReplacePresets(const PPtr &folder)
{
    if (!folder)
        return;
    // Find-and-replace built-ins are read through a default-constructed settings record.
    FindReplaceSettings record;
    QString text, name, comment;
    for (int i = 0; record.GetBuiltIn(i, text, name, comment); ++i)
        folder->AddChild(TypeFindReplace, name, text, 0, comment, 0);
}

void InstallBuiltInPresets(PresetTrees &trees, const PPtr &root)
{
    // root is only checked here; the folders themselves come from trees.
    if (!root)
        return;
    // Each folder is looked up just before it is filled, so a missing one is made in this
    // order; the first tool folder makes "Other Presets" too.
    AddBuiltInRenamePresets(trees.GetCategoryFolder(TypeSetAttribute, FieldFileName));
    AddBuiltInParseFilenamePresets(trees.GetCategoryFolder(TypeParseAttribute, FieldFileName));
    AddBuiltInEditAttributePresets(trees.GetCategoryFolder(TypeSetAttribute, 0));
    AddBuiltInMacros(trees.GetCategoryFolder(TypeMacro, 0));
    AddBuiltInEncodePresets(trees.GetCategoryFolder(TypeConverter, 0), 0);
    AddBuiltInEncodePresets(trees.GetCategoryFolder(TypeRipper, 0), 1);
    AddBuiltInGeneratorPresets(trees.GetCategoryFolder(TypeGenerator, 0));
    AddBuiltInFindReplacePresets(trees.GetCategoryFolder(TypeFindReplace, 0));
}

void AddDefaultFavorites(const PPtr &root)
{
    if (!root)
        return;
    // An empty music path skips making a folder, but the bookmark is still added with that empty
    // path.
    const QString music = platform::musicFolder();
    if (!music.isEmpty() && !QDir().mkpath(music))
        qWarning("cannot create the music folder %s", qPrintable(music));
    root->AddChild(TypeFolderBookmark, QStringLiteral("My Music"), music, 0, QString(), 0);
}

void RegisterBuiltInPresets()
{
    // Both installers are handed over as plain function pointers.
    SetBuiltInInstaller(&InstallBuiltInPresets);
    SetFavoritesInstaller(&AddDefaultFavorites);
}

} // namespace Presets
