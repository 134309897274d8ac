// The texts a node describes itself with: its action text and label (menus, organizer items,
// step lists), its description (tooltips, the status bar, the editor) and what applying it
// will do (the confirmation of Apply, the balloon over a preset menu item).
#include "PresetDescriptions.h"

#include "FindReplaceSettings.h"
#include "GeneratorSettings.h"

#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"

#include <mutex>

namespace Presets {

namespace {

const QChar kOpenQuote(0x00AB);  // «
const QChar kCloseQuote(0x00BB); // »

const char *const kSkippedNote =
    "\nThis task is skipped because it's commented out. Open Right-Click menu to uncomment and enable.\n";

// This function-local static exists from its first use, whatever the static initialisation order
// is. It guards the registered describer, which SetToolDescriber, HasToolDescriber and
// describeTool all share.
std::mutex &describerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// This is the single registered callback. The shown code reads and writes it only while
// describerMutex is held.
ToolDescriber &describer()
{
    static ToolDescriber registered;
    return registered;
}

void describeTool(uint32_t type, const QString &parameters, QString &text)
{
    // The callback is copied under the lock and called after the lock is released. A slow
    // describer therefore never blocks registration, and a describer that calls SetToolDescriber
    // cannot deadlock on the non-recursive mutex. When none is registered, text is left as it came
    // in.
    ToolDescriber call;
    {
        std::lock_guard lock(describerMutex());
        call = describer();
    }
    if (call)
        call(type, parameters, text);
}

// Each listed bit is tested in turn and the first one set wins. For example, flags holding both
// UtilityTitleCase and UtilityStripTag read as "Make Title Case".
QString utilityText(uint32_t flags)
{
    // The order is the order the bits are tested in: a node with several bits reads as the first.
    static const struct {
        uint32_t bit;
        const char *text;
    } kActions[] = {
        {UtilityLowerCase, "Make lower case"},
        {UtilityTitleCase, "Make Title Case"},
        {UtilitySentenceCase, "Make Sentence case"},
        {UtilityUpperCase, "Make UPPER CASE"},
        {UtilityRemoveFromList, "Remove from list"},
        {UtilityStripTag, "Strip Tag"},
        {UtilityRecycle, "Delete to Recycle Bin"},
        {UtilityPolish, "Polish Basic Attributes"},
        {UtilityPictureFromWeb, "Get Picture from web"},
        {UtilityLyricsFromWeb, "Get Lyrics from web"},
        {UtilityStopMacro, "Stop Macro"},
        {UtilityClearReadOnly, "Unset Read-Only flag"},
    };
    for (const auto &action : kActions) {
        if (flags & action.bit)
            return QLatin1String(action.text);
    }
    // When no listed bit is set (flags of 0, for example), the utility reads as "Update".
    return QStringLiteral("Update");
}

// Builds "IF" or "Else IF" followed by the operator phrase. For example, field name N, IfContains
// with IfNot, not case-sensitive, and expression "a\r\nb" give "IF N Doesn't Contain «a» or «b»".
QString conditionText(const Preset::Fields &f)
{
    const uint32_t op = f.flags & IfOperatorMask;
    const bool negated = (f.flags & IfNot) != 0;
    const QString lead = (f.flags & IfElse) ? QStringLiteral("Else IF ") : QStringLiteral("IF ");
    const QString is = negated ? QStringLiteral(" Isn't") : QStringLiteral(" Is");
    const QString caseWord = (f.flags & IfCaseSensitive) ? QStringLiteral(" (cs) ") : QStringLiteral(" ");
    QString value;
    if (f.expression.isEmpty()) {
        value = QStringLiteral("Empty");
    } else {
        // Several test values, one a line, read «a» or «b».
        QString inner = f.expression;
        // Only "\r\n" separates values. A lone "\n" stays inside a single quoted value.
        inner.replace(QStringLiteral("\r\n"), QString(kCloseQuote) + QStringLiteral(" or ") + kOpenQuote);
        value = kOpenQuote + inner + kCloseQuote;
    }
    const QString name = AttributeDisplayName(f.field);
    QString body;
    switch (op) {
    case IfContains:
        body = name + (negated ? QStringLiteral(" Doesn't Contain") : QStringLiteral(" Contains")) +
               caseWord + value;
        break;
    case IfStartsWith:
        body = name + (negated ? QStringLiteral(" Doesn't Start With") : QStringLiteral(" Starts With")) +
               caseWord + value;
        break;
    case IfEndsWith:
        body = name + (negated ? QStringLiteral(" Doesn't End With") : QStringLiteral(" Ends With")) +
               caseWord + value;
        break;
    case IfNumberEqual:
        body = name + is + QStringLiteral(" A Number Equal To ") + value;
        break;
    case IfNumberAtLeast:
        body = name + is + QStringLiteral(" A Number Equal/Greater Than ") + value;
        break;
    case IfNumberGreater:
        body = name + is + QStringLiteral(" A Number Greater Than ") + value;
        break;
    // This case uses neither the field nor the test value.
    case IfPreviousStep:
        body = QStringLiteral("Previous Action") + is + QStringLiteral(" Successful");
        break;
    // Any other operator reads as "<name> Is <value>" or "<name> Isn't <value>", with " (cs) "
    // between them when the test is case-sensitive.
    default:
        body = name + is + caseWord + value;
        break;
    }
    return lead + body;
}

// Returns the one-line text of a node, chosen by its type. Types not listed show their raw
// expression.
QString actionTextOf(const Preset::Fields &f)
{
    switch (f.type) {
    case TypeSetAttribute:
        return GetSetAttributePrefix(f.field, f.expression) +
               (f.expression.isEmpty() ? QStringLiteral("(nothing)") : f.expression);
    case TypeParseAttribute:
        return AttributeDisplayName(f.field) + QStringLiteral(" -> ") + f.expression;
    case TypeUtility:
        return utilityText(f.flags);
    case TypePlaylistBookmark: {
        // lastIndexOf returns -1 when there is no separator, so cut + 1 is 0 and the whole
        // expression is returned. "C:\\x/list.m3u" gives "list.m3u".
        const qsizetype cut =
            std::max(f.expression.lastIndexOf(QLatin1Char('\\')), f.expression.lastIndexOf(QLatin1Char('/')));
        return f.expression.mid(cut + 1);
    }
    case TypeMarker: {
        // Only the low four bits count. 0 reads "Marker Clear", and 1 to 15 map to the characters
        // 0x41 to 0x4F, so 1 reads "Marker A".
        const uint32_t marker = f.flags & 0xF;
        return QStringLiteral("Marker ") +
               (marker ? QString(QChar(char16_t(0x40 + marker))) : QStringLiteral("Clear"));
    }
    case TypeOutput:
        return QStringLiteral("Output: ") + f.expression;
    case TypeForm:
        return QStringLiteral("Macro Form");
    case TypeIf:
        return conditionText(f);
    default:
        return f.expression;
    }
}

QString labelOf(const Preset::Fields &f)
{
    // A non-empty name always takes precedence over the generated action text.
    return f.name.isEmpty() ? actionTextOf(f) : f.name;
}

// An empty comment adds nothing. The blank-line separator goes in only when text already holds
// something, so a comment on its own starts at "Comment:".
void appendComment(QString &text, const QString &comment)
{
    if (comment.isEmpty())
        return;
    if (!text.isEmpty())
        text += QStringLiteral("\n\n");
    text += QStringLiteral("Comment:\n") + comment;
}

void appendGroupLabels(QString &text, const QList<PPtr> &children)
{
    // Six labels at most; a seventh child shows as "..." after them.
    constexpr qsizetype kShown = 6;
    const qsizetype count = children.size();
    const qsizetype shown = std::min(count, kShown);
    for (qsizetype k = 0; k < shown; ++k) {
        // A null child still uses up a slot and contributes an empty label.
        text += children[k] ? children[k]->GetLabel() : QString();
        // Labels are separated by newlines, with no newline after the last one unless "..."
        // follows. Three children give "a\nb\nc". Eight children give six lines and then "...".
        if (k + 1 < shown || count > kShown)
            text += QLatin1Char('\n');
    }
    if (count > kShown)
        text += QStringLiteral("...");
}

} // namespace

QString AttributeDisplayName(int attribute)
{
    // The bounds check keeps g_Fields from being indexed outside kFieldCount; negative or
    // overlarge rows yield an empty name.
    if (attribute < 0 || attribute >= kFieldCount)
        return {};
    return QString::fromUtf8(g_Fields[attribute].Name);
}

QString GetSetAttributePrefix(int attribute, const QString &expression)
{
    // The file-name prefix depends on CMediaDynamicString. An expression that is not a path
    // renames the file. A path that is a folder expression moves the file. Any other path both
    // moves and renames it.
    if (attribute == FieldFileName) {
        if (!CMediaDynamicString::IsPathExpression(expression))
            return QStringLiteral("Rename to: ");
        if (CMediaDynamicString::IsFolderExpression(expression))
            return QStringLiteral("Move to: ");
        return QStringLiteral("Move+Rename to: ");
    }
    return QStringLiteral("Set ") + AttributeDisplayName(attribute) + QStringLiteral(" to: ");
}

EditorTemplate GetEditorTemplate(const PPtr &node)
{
    // A null node falls back to the General layout; otherwise the layout follows the node's
    // current type.
    if (!node)
        return EditorTemplate::General;
    switch (node->snapshot().type) {
    case TypeSetAttribute:
    case TypeParseAttribute:
    case TypeOutput:
        return EditorTemplate::Expression;
    case TypeFolderBookmark:
    case TypePlaylistBookmark:
        return EditorTemplate::Bookmark;
    case TypeForm:
        return EditorTemplate::Form;
    case TypeGenerator:
    case TypeFindReplace:
    case TypeRipper:
    case TypeConverter:
        return EditorTemplate::Tool;
    case TypeIf:
        return EditorTemplate::Condition;
    default:
        return EditorTemplate::General;
    }
}

// The string is taken by value, so the caller's copy is untouched. Because '\r' is removed first,
// a "\r\n" pair becomes a single blank: "a\r\nb" gives "a b".
QString StatusLineOf(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

void SetToolDescriber(ToolDescriber describer_)
{
    std::lock_guard lock(describerMutex());
    // Passing an empty function clears the registration, and describeTool then leaves texts
    // unchanged.
    describer() = std::move(describer_);
}

bool HasToolDescriber()
{
    std::lock_guard lock(describerMutex());
    return bool(describer());
}

QString Preset::GetActionText() const
{
    // The action text is built from a snapshot of the fields rather than from the live members.
    return actionTextOf(snapshot());
}

QString Preset::GetLabel() const
{
    return labelOf(snapshot());
}

void Preset::GetDetails(QString &text, bool withHeading) const
{
    // text is cleared first, so the result never mixes with what the caller passed in. withHeading
    // controls both the tool headings and the appended comment.
    text.clear();
    const Fields f = snapshot();
    switch (f.type) {
    case TypeSetAttribute:
        // An empty expression shows "(nothing)" on the same line. Otherwise the expression starts
        // on the next line.
        text = GetSetAttributePrefix(f.field, f.expression) +
               (f.expression.isEmpty() ? QStringLiteral("(nothing)") : QLatin1Char('\n') + f.expression);
        break;
    case TypeParseAttribute:
        text = QStringLiteral("Parse ") + AttributeDisplayName(f.field) + QStringLiteral(" as:\n") +
               f.expression;
        break;
    case TypeFolderBookmark:
        text = QStringLiteral("Folder Bookmark: ") + f.name + QStringLiteral(" \n") + f.expression;
        break;
    case TypePlaylistBookmark:
        text = QStringLiteral("Playlist Bookmark: ") + f.name + QStringLiteral(" \n") + f.expression;
        break;
    case TypeGenerator:
        if (withHeading)
            text = QStringLiteral("Advanced Playlist Generator preset: ") + f.name + QStringLiteral(" \r\n");
        {
            // Exchange works on a local copy of the expression. Describe then receives text with
            // the heading, if any, already in it.
            Playlists::GeneratorSettings settings;
            QString parameters = f.expression;
            settings.Exchange(parameters, false);
            settings.Describe(text);
        }
        break;
    case TypeFindReplace: {
        if (withHeading)
            text = QStringLiteral("Find And Replace preset: ") + f.name + QStringLiteral(" \r\n");
        FindReplaceSettings settings;
        QString parameters = f.expression;
        settings.Exchange(parameters, false);
        settings.Describe(text);
        break;
    }
    case TypeRipper:
    case TypeConverter:
        if (withHeading)
            text = QStringLiteral("Encoder Preset: ") + f.name + QStringLiteral(" \r\n");
        // Ripper and converter settings are described only through the registered describer.
        // Without one, the text is just the heading, or empty when withHeading is false.
        describeTool(f.type, f.expression, text);
        break;
    case TypeMacro:
        text = QStringLiteral("Macro: ") + f.name;
        break;
    case TypeIf:
        // Each " «" becomes "\n\t«", so every test value goes on its own indented line. "IF N Is
        // «a» or «b»" becomes "IF N Is\n\t«a» or\n\t«b»".
        text = QStringLiteral("Conditional Macro:\n") +
               actionTextOf(f).replace(QStringLiteral(" ") + kOpenQuote, QStringLiteral("\n\t") + kOpenQuote);
        break;
    case TypeFavoriteGroup:
        text = QStringLiteral("Bookmark: ") + f.name + QStringLiteral(" \n");
        appendGroupLabels(text, f.children);
        break;
    case TypeFolder:
        text = QStringLiteral("Folder Group: ") + f.name;
        break;
    default:
        text = actionTextOf(f);
        break;
    }
    if (withHeading)
        appendComment(text, f.comment);
    // The skipped note is appended whether or not a heading was asked for.
    if (f.flags & FlagCommentedOut)
        text += QLatin1String(kSkippedNote);
}

bool Preset::GetConfirmationText(QString &text) const
{
    text.clear();
    const Fields f = snapshot();
    switch (f.type) {
    case TypeMacro:
    case TypeIf:
    case TypeFavoriteGroup: {
        // The step list starts at depth 3, which is six spaces of indent, and is capped at 20
        // labels. Trailing newlines are trimmed so that appendComment's separator gives exactly
        // one blank line.
        text = QStringLiteral("Run Macro:\n  ") + labelOf(f) + QLatin1Char('\n');
        int remaining = 20;
        AppendStepList(text, 3, remaining);
        while (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        appendComment(text, f.comment);
        break;
    }
    case TypeParseAttribute: {
        const QString name = AttributeDisplayName(f.field);
        text = name + QStringLiteral(" -> ") + f.expression + QLatin1Char('\n') + name +
               QStringLiteral(" will be parsed, and the following attributes may be overwriten in selected "
                              "files:\n    ");
        QList<uint8_t> rows;
        // The rows the parse expression may write are collected and turned into display names.
        // When it names none, the text says "None - Irrelevant expression".
        GetExpression()->CollectAttributes(rows, false);
        QStringList names;
        for (uint8_t row : rows)
            names << AttributeDisplayName(row);
        text += names.isEmpty() ? QStringLiteral("None - Irrelevant expression")
                                : names.join(QStringLiteral(", "));
        appendComment(text, f.comment);
        break;
    }
    case TypeCopyTo:
        text = QStringLiteral("Selected files will be copied to:\n") + f.expression;
        appendComment(text, f.comment);
        break;
    case TypeMoveTo:
        text = QStringLiteral("Selected files will be moved to:\n") + f.expression;
        appendComment(text, f.comment);
        break;
    default:
        // Any other type confirms with its full details, heading included. The result is true
        // whenever that text is non-empty.
        GetDetails(text, true);
        break;
    }
    return !text.isEmpty();
}

// Walks the children depth-first, adding two spaces of indent per level. It skips null and
// commented-out children. remaining is shared by reference across the recursion, so the cap
// applies to the whole tree.
void Preset::AppendStepList(QString &text, int depth, int &remaining) const
{
    const Fields f = snapshot();
    if (f.name.endsWith(QStringLiteral(".."))) // shown collapsed
        return;
    const QString indent(2 * depth, QLatin1Char(' '));
    for (qsizetype k = 0; k < f.children.size() && remaining >= 1; ++k) {
        const PPtr &child = f.children[k];
        if (!child)
            continue;
        const Fields c = child->snapshot();
        if (c.flags & FlagCommentedOut)
            continue;
        text += indent + labelOf(c) + QLatin1Char('\n');
        --remaining;
        // Once the budget is spent, "..." is added only when siblings remain at this level.
        // Parents that then see remaining at 0 stop their loops without adding another "...".
        if (remaining == 0) {
            if (k + 1 < f.children.size())
                text += indent + QStringLiteral("...\n");
            return;
        }
        // Recursion happens only for children that have children of their own, and only while
        // budget remains.
        if (!c.children.isEmpty())
            child->AppendStepList(text, depth + 1, remaining);
    }
}

} // namespace Presets
