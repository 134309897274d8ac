/*
 * Builds an attribute's command menu as a list of plain items, with no widget. build() reads the
 * attribute's g_Fields entry for its name and flags and derives from the Input whether each
 * command applies. It appends commands and separators in a fixed order, and the helpers above it
 * make the quoted, shortened value suffixes of the labels. Each command id is ORed with the
 * caller's id base.
 */
#include "FieldCommandMenu.h"

#include "fields/Fields.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace FieldCommandMenu {

namespace {

QString quotedShort(const QString &text)
{
    return QLatin1Char('"') + shortValue(text) + QLatin1Char('"');
}

bool isVisible(int attribute)
{
    // Attribute 0 and anything outside 1 to kFieldCount-1 count as hidden, so g_Fields is only
    // indexed inside its range.
    return attribute > 0 && attribute < kFieldCount && g_Fields[attribute].IsVisible;
}

bool isWritable(int attribute)
{
    return attribute > 0 && attribute < kFieldCount && g_Fields[attribute].IsWritable;
}

QString revertSuffix(const Input &in)
{
    // Only a single selected file with a kept value gets a suffix; with two or more files the
    // Revert label ends at "(Undo) ".
    if (in.selectedFiles != 1 || !in.originalValue)
        return {};
    if (in.attribute == FieldFileName) {
        // The kept path written from the current file's folder.
        const QString folder = QFileInfo(in.currentPath).path();
        // The kept full path is shown relative to the current file's folder: current "/m/a/x.mp3"
        // and kept "/m/b/y.mp3" give "to: ../b/y.mp3".
        return QStringLiteral("to: ") + QDir(folder).relativeFilePath(*in.originalValue);
    }
    return QStringLiteral("to: \" ") + shortValue(*in.originalValue) + QLatin1Char('"');
}

QString pasteSuffix(const Input &in)
{
    if (!in.clipboardText)
        return {};
    const QString &text = *in.clipboardText;
    const qsizetype lineBreak = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    // With two or more files a multi-line clipboard goes one line per file, so the label shows no
    // text; otherwise only the first line is quoted, e.g. "ab\ncd" gives ": "ab"".
    if (lineBreak >= 0 && in.selectedFiles >= 2)
        return QStringLiteral(" Multiple Lines (One per file)");
    return QStringLiteral(": ") + quotedShort(lineBreak >= 0 ? text.left(lineBreak) : text);
}

} // namespace

bool isEditable(int attribute)
{
    // The file name counts as editable even when its g_Fields entry is not writable.
    return attribute == FieldFileName || isWritable(attribute);
}

QString shortValue(const QString &text)
{
    // A 25-character text becomes its first 20 characters and "...", 23 in all; 20 or fewer come
    // back unchanged.
    if (text.size() <= kShortLength)
        return text;
    return text.left(kShortLength) + QStringLiteral("...");
}

QList<Item> build(const Input &in, uint32_t idBase)
{
    const int a = in.attribute;
    const int n = in.selectedFiles;
    // Outside the table the name is empty, so a label reads just "Edit ".
    const QString name = a > 0 && a < kFieldCount ? QString::fromUtf8(g_Fields[a].Name) : QString();
    const bool editable = isEditable(a);
    const bool visible = isVisible(a);
    // An empty common value means the files differ or share the empty text; either way Cut and
    // Copy have nothing to take.
    const bool hasCommon = visible && !in.commonValue.isEmpty();
    const bool hasClipboardText = in.clipboardText.has_value();

    QList<Item> items;
    const auto add = [&](uint32_t id, const QString &text, bool enabled) {
        items.append({Item::Kind::Command, id | idBase, text, enabled});
    };
    const auto separator = [&] { items.append({Item::Kind::Separator, 0, QString(), true}); };

    add(CmdEdit, QStringLiteral("Edit ") + name, editable);
    // With several files Clear stays enabled even without a shared value, since their values may
    // differ.
    add(CmdClear, QStringLiteral("Clear ") + name, isWritable(a) && (hasCommon || n >= 2));
    add(CmdRevert, QStringLiteral("Revert ") + name + QStringLiteral(" (Undo) ") + revertSuffix(in),
        editable && (n >= 2 || (n == 1 && in.originalValue.has_value())));
    if (visible) {
        separator();
        const QString textSuffix = hasCommon ? QStringLiteral(": ") + quotedShort(in.commonValue) : QString();
        add(CmdCut, QStringLiteral("Cut") + textSuffix, hasCommon && isWritable(a));
        // A cell's own text is offered for copying only when there is no common value to copy.
        if (!hasCommon && in.clickedText && !in.clickedText->isEmpty())
            add(CmdCopy, QStringLiteral("Copy: ") + quotedShort(*in.clickedText), true);
        else
            add(CmdCopy, QStringLiteral("Copy") + textSuffix, hasCommon);
        add(CmdCopyLines, QStringLiteral("Copy Multiple Lines"), n >= 2);
        add(CmdPaste, QStringLiteral("Paste") + pasteSuffix(in), hasClipboardText && editable);
    }
    separator();
    add(CmdExpressionEditor, QStringLiteral("Edit ") + name + QStringLiteral(" in Expression Editor..."),
        editable);
    add(CmdParse, QStringLiteral("Parse ") + name + QStringLiteral("..."), visible);
    // The track gets its own polish id, and two enumerate items follow it.
    add(a == FieldTrack ? CmdPolishTrack : CmdPolish, QStringLiteral("Polish ") + name, editable);
    if (a == FieldTrack) {
        add(CmdEnumerate, QStringLiteral("Enumerate Tracks"), true);
        add(CmdCustomizeEnumerate, QStringLiteral("Customize Enumerate..."), true);
    }
    if (a != FieldFileName) {
        separator();
        add(CmdShowHideColumn, QStringLiteral("Show/Hide Column"), true);
    }
    // Select All appears only in a cell's menu, even when the clicked text is empty.
    if (in.clickedText) {
        add(CmdSelectWhere,
            QStringLiteral("Select All, where: ") + name + QStringLiteral(" is ") +
                quotedShort(*in.clickedText),
            true);
    }
    return items;
}

} // namespace FieldCommandMenu
