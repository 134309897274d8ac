/*
 * Works out every edit of the one-line box as string arithmetic on an Edit (text plus selection)
 * that returns a new Edit and changes nothing in place. isEscaped and the brace counting in
 * enclosingGroup feed findElementAt, which finds the attribute or group under a selection.
 * insertAround, pressButton, insertAttribute and removeElement build on that element, and
 * replaceLocationPrefix on locationPrefixLength. The only shared state is the static button table.
 */
#include "ExpressionElements.h"

#include "fields/Fields.h"

#include <iterator>

namespace ExpressionElements {

namespace {

constexpr QChar kEscape = QLatin1Char('~');

bool isDelimiter(QChar c)
{
    return c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('{') || c == QLatin1Char('}');
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Out-of-range positions read as false, so callers can pass p - 1 at the start or p at the end of
// the text without checking.
bool unescapedAt(const QString &text, int position, QChar c)
{
    return position >= 0 && position < text.size() && text[position] == c && !isEscaped(text, position);
}

// The group around `position` (a position between characters), by counting unescaped braces
// both ways; false when either brace is missing.
bool enclosingGroup(const QString &text, int position, int &open, int &close)
{
    // The backward scan skips nested groups: each unescaped "}" passed raises the depth, and the
    // first "{" met at depth 0 is the opener. In "{a{b}c}" from position 6 the "}" at 4 and "{" at
    // 2 cancel out, so open is 0.
    int depth = 0;
    open = -1;
    for (int i = position - 1; i >= 0; --i) {
        if (isEscaped(text, i))
            continue;
        if (text[i] == QLatin1Char('}')) {
            ++depth;
        } else if (text[i] == QLatin1Char('{')) {
            if (depth == 0) {
                open = i;
                break;
            }
            --depth;
        }
    }
    if (open < 0)
        return false;
    // The forward scan starts at `position` itself, so a "}" right at the caret closes the group;
    // in the same example close is 6. `close` is left unchanged when false is returned.
    depth = 0;
    for (int i = position; i < text.size(); ++i) {
        if (isEscaped(text, i))
            continue;
        if (text[i] == QLatin1Char('{')) {
            ++depth;
        } else if (text[i] == QLatin1Char('}')) {
            if (depth == 0) {
                close = i;
                return true;
            }
            --depth;
        }
    }
    return false;
}

} // namespace

bool isEscaped(const QString &text, int position)
{
    // Only the unbroken run of tildes right before counts: "~~<" has two, which escape each other,
    // so "<" is not escaped; "~~~<" has three, so it is. Position 0 is never escaped.
    int tildes = 0;
    for (int i = position - 1; i >= 0 && text[i] == kEscape; --i)
        ++tildes;
    return tildes % 2 == 1;
}

Element findElementAt(const QString &text, int selStart, int selEnd)
{
    const int n = int(text.size());
    // A reversed or out-of-range selection collapses to a caret inside the text.
    selStart = qBound(0, selStart, n);
    selEnd = qBound(selStart, selEnd, n);
    // `p` is a position between characters that lies inside the element looked for.
    int p = selStart;
    // Closers are tested first, so a caret between "><" counts as inside the element that just
    // ended.
    if (unescapedAt(text, p - 1, QLatin1Char('>')) || unescapedAt(text, p - 1, QLatin1Char('}')))
        p -= 1;
    else if (unescapedAt(text, p, QLatin1Char('<')) || unescapedAt(text, p, QLatin1Char('{')))
        p += 1;

    // Only when the nearest unescaped delimiter to the left is a "<" can `p` lie inside an
    // attribute.
    int nearest = -1;
    for (int i = p - 1; i >= 0; --i) {
        if (isDelimiter(text[i]) && !isEscaped(text, i)) {
            nearest = i;
            break;
        }
    }
    if (nearest >= 0 && text[nearest] == QLatin1Char('<')) {
        // The first unescaped delimiter after "<" decides: a ">" that reaches both the selection's
        // end and `p` closes the attribute; any other delimiter ends the search and groups are
        // tried. In "a<b>c" with the caret at 4, `p` steps back to 3, nearest is 1 and j is 3,
        // giving {Attribute, 1, 4}.
        for (int j = nearest + 1; j < n; ++j) {
            if (!isDelimiter(text[j]) || isEscaped(text, j))
                continue;
            if (text[j] == QLatin1Char('>') && j + 1 >= selEnd && j + 1 >= p)
                return {Kind::Attribute, nearest, j + 1};
            break;
        }
    }
    int open = 0;
    int close = 0;
    // A selection that runs past the group's closing brace gets Kind::None.
    if (enclosingGroup(text, p, open, close) && close + 1 >= selEnd)
        return {Kind::Group, open, close + 1};
    return {};
}

const InsertButton *insertButtons(int *count)
{
    // A static table, so the returned pointer stays valid for the whole run; `count` may be null.
    static const InsertButton kButtons[] = {
        {1128, "-", "", " - ", "_-_"},
        {1129, "Group Selection", "{", "}", "}"},
        {1130, "( )", "(", ") ", ") "},
        {1131, "\\", "", "\\", "\\"},
        {1132, ".", "", ".", "."},
        {1133, "Artist", "", "<artist>", "<artist>"},
        {1134, "Album", "", "<album>", "<album>"},
        {1135, "Title", "", "<title>", "<title>"},
        {1136, "Track", "", "<track>", "<track>"},
        {1137, "Genre", "", "<genre>", "<genre>"},
        {1138, "Year", "", "<year>", "<year>"},
        {1139, "/", "", "/", "/"},
    };
    if (count)
        *count = int(std::size(kButtons));
    return kButtons;
}

Edit insertAround(const Edit &edit, const QString &prefix, const QString &suffix)
{
    int start = qBound(0, int(edit.selStart), int(edit.text.size()));
    int end = qBound(start, int(edit.selEnd), int(edit.text.size()));
    // A bare caret inside an attribute widens to the whole element, so an insert never splits
    // "<…>".
    if (start == end) {
        const Element element = findElementAt(edit.text, start, end);
        if (element.kind == Kind::Attribute) {
            start = element.start;
            end = element.end;
        }
    }
    Edit out;
    out.text =
        edit.text.left(start) + prefix + edit.text.mid(start, end - start) + suffix + edit.text.mid(end);
    // The caret lands after the suffix: "a<b>c" with the caret at 2 and suffix " - " widens to
    // 1..4, gives "a<b> - c" and puts the caret at 4 + 0 + 3 = 7.
    out.selStart = out.selEnd = int(end + prefix.size() + suffix.size());
    return out;
}

Edit pressButton(const Edit &edit, int id, bool parseMode)
{
    int count = 0;
    const InsertButton *buttons = insertButtons(&count);
    // A linear search over the table; the mode only picks which suffix is written.
    for (int i = 0; i < count; ++i) {
        if (buttons[i].id == id)
            return insertAround(edit, QString::fromUtf8(buttons[i].prefix),
                                QString::fromUtf8(parseMode ? buttons[i].parseSuffix : buttons[i].suffix));
    }
    return edit;
}

Edit insertAttribute(const Edit &edit, int row)
{
    const char *keyword = GetFieldKeyword(row);
    // A row with no keyword leaves the edit as it was.
    if (!keyword)
        return edit;
    return insertAround(edit, QString(), QLatin1Char('<') + QLatin1String(keyword) + QLatin1Char('>'));
}

bool removeElement(const Edit &edit, RemovalKey key, Edit &out)
{
    if (edit.selStart != edit.selEnd)
        return false;
    const int p = edit.selStart;
    const bool atOpener = key == RemovalKey::Delete && unescapedAt(edit.text, p, QLatin1Char('<'));
    const bool afterCloser = key == RemovalKey::Backspace && unescapedAt(edit.text, p - 1, QLatin1Char('>'));
    if (!atOpener && !afterCloser)
        return false;
    const Element element = findElementAt(edit.text, p, p);
    // The element must begin exactly at the caret for Delete and end exactly there for Backspace.
    // In "a<b>c", Backspace at 4 removes 1..4, leaving "ac" with the caret at 1.
    if (element.kind != Kind::Attribute || (atOpener && element.start != p) ||
        (afterCloser && element.end != p))
        return false;
    out.text = edit.text.left(element.start) + edit.text.mid(element.end);
    out.selStart = out.selEnd = element.start;
    return true;
}

int locationPrefixLength(const QString &text)
{
    // "DEF:" always counts as 4 characters, whatever follows.
    if (text.startsWith(QLatin1String("DEF:"), Qt::CaseInsensitive))
        return 4;
    const bool absolute = text.startsWith(QLatin1Char('/'));
    // A drive needs an ASCII letter, a colon and a separator, so at least three characters.
    const bool drive = text.size() > 2 && text[0].isLetter() && text[0].unicode() < 128 &&
                       text[1] == QLatin1Char(':') && isSeparator(text[2]);
    const bool share = text.startsWith(QLatin1String("\\\\"));
    if (!absolute && !drive && !share)
        return 0;
    // Only the literal run before the first element is the folder; attribute folders stay.
    int limit = int(text.size());
    // `limit` is the first unescaped "<" or "{", or the end of the text when there is none.
    for (int i = 0; i < text.size(); ++i) {
        if ((text[i] == QLatin1Char('<') || text[i] == QLatin1Char('{')) && !isEscaped(text, i)) {
            limit = i;
            break;
        }
    }
    // For "C:\Music\<artist>" the limit is 9 and the separator at 8 gives a length of 9,
    // "C:\Music\".
    for (int i = limit - 1; i >= 0; --i) {
        if (isSeparator(text[i]) && !isEscaped(text, i))
            return i + 1;
    }
    return 0;
}

Edit replaceLocationPrefix(const QString &text, const QString &insert)
{
    const int length = locationPrefixLength(text);
    Edit out;
    // With a length of 0 this just puts `insert` in front of the whole text.
    out.text = insert + text.mid(length);
    out.selStart = out.selEnd = int(insert.size());
    return out;
}

} // namespace ExpressionElements
