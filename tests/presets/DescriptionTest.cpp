/*
 * Checks the texts presets give about themselves: the one-line action text and label, the
 * multi-line details, the confirmation shown before a preset runs, the budgeted step list of a
 * macro, the set-attribute prefix, the editor template chosen per type, the status-line form and
 * the describer hook for tool presets. Each test builds presets with CreatePreset or AddChild and
 * compares exact strings. The helpers seed their output with "left over", so passing tests also
 * show that GetDetails and GetConfirmationText replace the string rather than append to it. The
 * tool describer is process-wide, so tests that register one reset it to nullptr.
 */
#include "presets/PresetDescriptions.h"
#include "settings/Preset.h"

#include "fields/Fields.h"

#include <gtest/gtest.h>

using namespace Presets;

namespace {

// The quote pair that IF descriptions put around each compared value, as the expected strings
// below show.
const QString kOpen(QChar(0x00AB));
const QString kClose(QChar(0x00BB));

// Same argument order as CreatePreset, with defaults for field, name and comment; AddChild, used
// later, takes the name before the expression and the flags last.
PPtr make(uint32_t type, uint32_t flags, const QString &expression, int field = 0, const QString &name = {},
          const QString &comment = {})
{
    return CreatePreset(type, flags, expression, field, name, comment);
}

QString details(const PPtr &node, bool withHeading)
{
    QString text = QStringLiteral("left over");
    node->GetDetails(text, withHeading);
    return text;
}

QString confirmation(const PPtr &node)
{
    QString text = QStringLiteral("left over");
    node->GetConfirmationText(text);
    return text;
}

TEST(PresetDescriptions, ActionTexts)
{
    struct Case {
        const char *name;
        uint32_t type;
        uint32_t flags;
        int field;
        QString expression;
        QString want;
    };
    // For FileName the cases read an expression ending in a separator as a move, "DEF:" followed
    // by a name part as move and rename, and a bare name as a rename; an empty expression reads
    // "(nothing)". Utility, marker and operator flags are given raw, and each case name states
    // which text they must produce.
    const Case cases[] = {
        {"rename in place", TypeSetAttribute, 0, FieldFileName, "<artist> - <title>",
         "Rename to: <artist> - <title>"},
        {"move to a folder", TypeSetAttribute, 0, FieldFileName, "DEF:New\\", "Move to: DEF:New\\"},
        {"move with a slash", TypeSetAttribute, 0, FieldFileName, "../Done/", "Move to: ../Done/"},
        {"move and rename", TypeSetAttribute, 0, FieldFileName, "DEF:<artist>\\<title>",
         "Move+Rename to: DEF:<artist>\\<title>"},
        {"set another attribute", TypeSetAttribute, 0, FieldComment, "", "Set Comment to: (nothing)"},
        {"parse", TypeParseAttribute, 0, FieldFileName, "<artist> - <title>",
         "Filename -> <artist> - <title>"},
        {"utility: first bit wins", TypeUtility, 0x21, 0, "", "Make lower case"},
        {"utility: none is Update", TypeUtility, 0, 0, "", "Update"},
        {"utility: strip before polish", TypeUtility, 0x60, 0, "", "Strip Tag"},
        {"utility: recycle before polish", TypeUtility, 0x220, 0, "", "Delete to Recycle Bin"},
        {"utility: stop before read-only", TypeUtility, 0xC00, 0, "", "Stop Macro"},
        {"utility: read-only", TypeUtility, 0x400, 0, "", "Unset Read-Only flag"},
        {"utility: lookup mode bits are no action", TypeUtility, 0x80000, 0, "", "Update"},
        {"marker cleared", TypeMarker, 0, 0, "", "Marker Clear"},
        {"marker I", TypeMarker, 9, 0, "", "Marker I"},
        {"marker O", TypeMarker, 15, 0, "", "Marker O"},
        {"playlist bookmark", TypePlaylistBookmark, 0, 0, "C:\\Lists\\party.m3u", "party.m3u"},
        {"playlist bookmark, slashes", TypePlaylistBookmark, 0, 0, "/home/me/lists/road.pls", "road.pls"},
        {"output", TypeOutput, 0, FieldComment, "<title>", "Output: <title>"},
        {"form", TypeForm, 0, 0, "x", "Macro Form"},
        {"folder bookmark shows the expression", TypeFolderBookmark, 0, 0, "/music", "/music"},
        {"if equals empty", TypeIf, 0, FieldArtist, "", "IF Track Artist Is Empty"},
        {"else if not", TypeIf, IfElse | IfNot, FieldFileName, "", "Else IF Filename Isn't Empty"},
        {"if number at least", TypeIf, IfNumberAtLeast, FieldBitrate, "300",
         "IF Bitrate Is A Number Equal/Greater Than " + kOpen + "300" + kClose},
        {"if previous not", TypeIf, IfPreviousStep | IfNot, FieldArtist, "x",
         "IF Previous Action Isn't Successful"},
        {"if contains several", TypeIf, IfContains, FieldArtist, "a\r\nb\r\nc",
         "IF Track Artist Contains " + kOpen + "a" + kClose + " or " + kOpen + "b" + kClose + " or " + kOpen +
             "c" + kClose},
        {"if doesn't contain, case", TypeIf, IfContains | IfNot | IfCaseSensitive, FieldTitle, "x",
         "IF Title Doesn't Contain (cs) " + kOpen + "x" + kClose},
        {"if starts with", TypeIf, IfStartsWith, FieldTitle, "The",
         "IF Title Starts With " + kOpen + "The" + kClose},
        {"if doesn't end with", TypeIf, IfEndsWith | IfNot, FieldTitle, "!",
         "IF Title Doesn't End With " + kOpen + "!" + kClose},
        {"if equals, case", TypeIf, IfEquals | IfCaseSensitive, FieldTitle, "A",
         "IF Title Is (cs) " + kOpen + "A" + kClose},
        {"if number equal, not", TypeIf, IfNumberEqual | IfNot, FieldYear, "1999",
         "IF Year Isn't A Number Equal To " + kOpen + "1999" + kClose},
        {"if greater", TypeIf, IfNumberGreater, FieldYear, "2000",
         "IF Year Is A Number Greater Than " + kOpen + "2000" + kClose},
        {"unknown operator reads as equals", TypeIf, 12, FieldTitle, "", "IF Title Is Empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No name is passed, so the label can only fall back to the action text.
        const PPtr node = make(c.type, c.flags, c.expression, c.field);
        EXPECT_EQ(node->GetActionText(), c.want);
        // An unnamed preset's label equals its action text.
        EXPECT_EQ(node->GetLabel(), c.want);
        // Once named, the label is the name alone.
        node->m_name = QStringLiteral("Named");
        EXPECT_EQ(node->GetLabel(), QStringLiteral("Named"));
    }
}

TEST(PresetDescriptions, Details)
{
    struct Case {
        const char *name;
        PPtr node;
        bool withHeading;
        QString want;
    };
    // A commented-out Polish step with the comment "why", shared by both heading cases.
    const PPtr skipped = make(TypeUtility, FlagCommentedOut | UtilityPolish, "", 0, "", "why");
    // Appended after everything else in a commented-out preset's details, with or without a
    // heading.
    const QString skippedNote = "\nThis task is skipped because it's commented out. Open Right-Click menu to "
                                "uncomment and enable.\n";
    // Details put the expression on the line after the first one and leave the line feed out when
    // the expression is empty; the comment is added only when withHeading is true, and an IF lists
    // each value on its own tab-indented line, the previous one ending in " or".
    const Case cases[] = {
        {"set without expression: no line feed", make(TypeSetAttribute, 0, "", FieldComment), true,
         "Set Comment to: (nothing)"},
        {"rename", make(TypeSetAttribute, 0, "<title>", FieldFileName), false, "Rename to: \n<title>"},
        {"parse", make(TypeParseAttribute, 0, "<title>", FieldFileName), false,
         "Parse Filename as:\n<title>"},
        {"folder bookmark", make(TypeFolderBookmark, 0, "/m", 0, "Music"), false,
         "Folder Bookmark: Music \n/m"},
        {"playlist bookmark", make(TypePlaylistBookmark, 0, "/l.m3u", 0, "L"), false,
         "Playlist Bookmark: L \n/l.m3u"},
        {"macro with comment", make(TypeMacro, 0, "", 0, "Tidy", "does it all"), true,
         "Macro: Tidy\n\nComment:\ndoes it all"},
        {"macro, comment left out without heading", make(TypeMacro, 0, "", 0, "Tidy", "does it all"), false,
         "Macro: Tidy"},
        {"folder", make(TypeFolder, 0, "", 0, "Mine"), true, "Folder Group: Mine"},
        {"if puts values on lines", make(TypeIf, IfContains, "a\r\nb", FieldArtist), false,
         "Conditional Macro:\nIF Track Artist Contains\n\t" + kOpen + "a" + kClose + " or\n\t" + kOpen + "b" +
             kClose},
        {"commented out, with heading", skipped, true,
         "Polish Basic Attributes\n\nComment:\nwhy" + skippedNote},
        {"commented out, without heading", skipped, false, "Polish Basic Attributes" + skippedNote},
        {"find and replace heading", make(TypeFindReplace, 0, "", 0, "F"), true,
         "Find And Replace preset: F \r\nReplace:\nIn the following attributes:\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = details(c.node, c.withHeading);
        // Find-and-replace details go on to list the attributes, so only their beginning is
        // compared.
        if (c.node->m_type == TypeFindReplace)
            EXPECT_TRUE(text.startsWith(c.want)) << text.toStdString();
        else
            EXPECT_EQ(text, c.want);
    }
}

TEST(PresetDescriptions, GroupListsSixLabels)
{
    // Six children are listed in full; seven or eight add a single "..." line in place of the
    // rest.
    for (int count : {6, 7, 8}) {
        SCOPED_TRACE(count);
        const PPtr group = make(TypeFavoriteGroup, 0, "", 0, "Party");
        for (int k = 1; k <= count; ++k)
            group->AddChild(TypeFolderBookmark, QStringLiteral("B%1").arg(k), "/x", 0, "", 0);
        QString want = "Bookmark: Party \nB1\nB2\nB3\nB4\nB5\nB6";
        if (count > 6)
            want += "\n...";
        EXPECT_EQ(details(group, false), want);
    }
    // A child without a name is listed by its action text.
    const PPtr group = make(TypeFavoriteGroup, 0, "", 0, "G");
    // Unnamed, so it is listed by its action text, the file name after the last separator.
    group->AddChild(TypePlaylistBookmark, "", "/lists/a.m3u", 0, "", 0);
    EXPECT_EQ(details(group, false), "Bookmark: G \na.m3u");
}

TEST(PresetDescriptions, ConfirmationTexts)
{
    struct Case {
        const char *name;
        PPtr node;
        QString want;
    };
    // Parse confirmations name the tag attributes the expression writes; "<bitrate>" writes none,
    // which gives the "None - Irrelevant expression" line. A comment follows after a blank line.
    const Case cases[] = {
        {"parse lists the tag attributes it writes",
         make(TypeParseAttribute, 0, "<artist> - <title>", FieldFileName),
         "Filename -> <artist> - <title>\nFilename will be parsed, and the following attributes may be "
         "overwriten in "
         "selected files:\n    Track Artist, Title"},
        {"parse of no tag attribute", make(TypeParseAttribute, 0, "<bitrate>", FieldFileName),
         "Filename -> <bitrate>\nFilename will be parsed, and the following attributes may be overwriten in "
         "selected files:\n    None - Irrelevant expression"},
        {"parse with comment", make(TypeParseAttribute, 0, "<title>", FieldFileName, "", "note"),
         "Filename -> <title>\nFilename will be parsed, and the following attributes may be overwriten in "
         "selected files:\n    Title\n\nComment:\nnote"},
        {"copy to", make(TypeCopyTo, 0, "/backup/", 0, "", "c"),
         "Selected files will be copied to:\n/backup/\n\nComment:\nc"},
        {"move to", make(TypeMoveTo, 0, "/done/"), "Selected files will be moved to:\n/done/"},
        {"others: their description with heading", make(TypeMacro, 0, "", 0, ""), "Run Macro:\n  "},
        {"utility", make(TypeUtility, UtilityStripTag, "", 0, "", "careful"),
         "Strip Tag\n\nComment:\ncareful"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        // The return value tells whether any confirmation text was produced.
        const bool any = c.node->GetConfirmationText(text);
        if (c.node->m_type == TypeMacro) {
            EXPECT_EQ(text, "Run Macro:\n  "); // the empty label, and the trailing line feed removed
            continue;
        }
        EXPECT_EQ(text, c.want);
        EXPECT_EQ(any, !c.want.isEmpty());
    }
}

TEST(PresetDescriptions, MacroStepList)
{
    const PPtr macro = make(TypeMacro, 0, "", 0, "Do All", "tidies");
    // Flags are the last argument, so this step is an active Polish.
    macro->AddChild(TypeUtility, "", "", 0, "", UtilityPolish);
    // Commented out, so it is missing from the expected list.
    macro->AddChild(TypeUtility, "", "", 0, "", UtilityLowerCase | FlagCommentedOut);
    // Named, so the IF is listed by its name and its child one level deeper, at eight spaces.
    const PPtr cond = macro->AddChild(TypeIf, "If Various Artist", "", FieldArtist, "", 0);
    cond->AddChild(TypeSetAttribute, "", "<album> - <title>", FieldFileName, "", 0);
    // A commented-out sub-macro: neither it nor its step is listed.
    const PPtr hidden = macro->AddChild(TypeMacro, "Hidden", "", 0, "", FlagCommentedOut);
    hidden->AddChild(TypeUtility, "", "", 0, "", 0);
    // A name ending in ".." lists the sub-macro by name but not its steps.
    const PPtr collapsed = macro->AddChild(TypeMacro, "Details..", "", 0, "", 0);
    collapsed->AddChild(TypeUtility, "", "", 0, "", 0);
    EXPECT_EQ(confirmation(macro), "Run Macro:\n  Do All\n"
                                   "      Polish Basic Attributes\n"
                                   "      If Various Artist\n"
                                   "        Rename to: <album> - <title>\n"
                                   "      Details..\n\nComment:\ntidies");
    // The macro itself collapsed: its name, then the comment.
    macro->m_name = QStringLiteral("Do All..");
    // When the macro's own name ends in "..", even its top-level steps are left out.
    EXPECT_EQ(confirmation(macro), "Run Macro:\n  Do All..\n\nComment:\ntidies");
}

TEST(PresetDescriptions, StepListStopsAtTwentyLines)
{
    struct Case {
        const char *name;
        int topSteps; // Update steps at the top
        int nestedAt; // index of a sub-macro holding `nested` steps, -1 for none
        int nested;
        int wantLines;        // step lines written
        QString wantEllipsis; // the "..." line, empty for none
    };
    // Each written line uses one of the 20. With nestedAt 0 the sub-macro is added before the
    // first Update, so the macro holds Sub and then five Updates: Sub's own line and 19 of 30
    // nested steps fill the budget, and the cut is marked at the nested indent; with exactly 19
    // nested steps the budget ends with them and no "..." is expected.
    const Case cases[] = {
        {"exactly twenty", 20, -1, 0, 20, ""},
        {"twenty-one", 21, -1, 0, 20, "      ...\n"},
        {"cut inside a sub-macro", 5, 0, 30, 20, "        ...\n"},
        {"cut at the sub-macro's last step, more above", 5, 0, 19, 20, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PPtr macro = make(TypeMacro, 0, "", 0, "M");
        for (int k = 0; k < c.topSteps; ++k) {
            if (k == c.nestedAt) {
                const PPtr sub = macro->AddChild(TypeMacro, "Sub", "", 0, "", 0);
                for (int j = 0; j < c.nested; ++j)
                    sub->AddChild(TypeUtility, "", "", 0, "", UtilityUpperCase);
            }
            macro->AddChild(TypeUtility, "", "", 0, "", 0);
        }
        QString text;
        int remaining = 20;
        // Starting at level 3, top-level steps are indented six spaces and a sub-macro's steps
        // eight, as the ellipsis strings show.
        macro->AppendStepList(text, 3, remaining);
        // Every case has at least twenty lines to write, so the budget always reaches zero.
        EXPECT_EQ(remaining, 0);
        // Ellipsis lines are counted apart so that wantLines counts step lines alone.
        const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        const qsizetype ellipses =
            lines.count(QStringLiteral("      ...")) + lines.count(QStringLiteral("        ..."));
        EXPECT_EQ(lines.size() - ellipses, c.wantLines);
        if (c.wantEllipsis.isEmpty())
            EXPECT_EQ(ellipses, 0) << text.toStdString();
        else
            EXPECT_TRUE(text.endsWith(c.wantEllipsis)) << text.toStdString();
    }
}

TEST(PresetDescriptions, SetAttributePrefixAndTemplates)
{
    EXPECT_EQ(GetSetAttributePrefix(FieldFileName, "DEF:Sorted\\"), "Move to: ");
    EXPECT_EQ(GetSetAttributePrefix(FieldFileName, "DEF:<artist>"), "Move+Rename to: ");
    EXPECT_EQ(GetSetAttributePrefix(FieldFileName, "<title>"), "Rename to: ");
    // Other fields use their display name, here "Track Artist" for FieldArtist.
    EXPECT_EQ(GetSetAttributePrefix(FieldArtist, "x"), "Set Track Artist to: ");

    struct Case {
        uint32_t type;
        int want;
    };
    // Types share templates in groups: both bookmark types map to one value, and Generator,
    // FindReplace, Ripper and Converter to another; the raw numbers are compared after an int
    // cast.
    const Case cases[] = {{TypeSetAttribute, 183},
                          {TypeParseAttribute, 183},
                          {TypeOutput, 183},
                          {TypeFolderBookmark, 194},
                          {TypePlaylistBookmark, 194},
                          {TypeForm, 213},
                          {TypeGenerator, 186},
                          {TypeFindReplace, 186},
                          {TypeRipper, 186},
                          {TypeConverter, 186},
                          {TypeIf, 185},
                          {TypeMacro, 184},
                          {TypeUtility, 184},
                          {TypeFolder, 184}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(int(GetEditorTemplate(make(c.type, 0, ""))), c.want);
    }
    // A null preset falls back to the General template.
    EXPECT_EQ(GetEditorTemplate(PPtr()), EditorTemplate::General);
}

TEST(PresetDescriptions, StatusLineDropsLineBreaks)
{
    // Each "\r\n" or "\n" becomes one space, so "x \r\nMP3" keeps its own space and gains one: "x
    // MP3".
    EXPECT_EQ(StatusLineOf("Encoder Preset: x \r\nMP3\nVBR"), "Encoder Preset: x  MP3 VBR");
}

TEST(PresetDescriptions, ToolPresetsAskTheRegisteredDescriber)
{
    const PPtr converter = make(TypeConverter, 0, "mov:1209\r\n", 0, "To MP3");
    // With no describer registered, a converter's details are only its heading line.
    EXPECT_EQ(details(converter, true), "Encoder Preset: To MP3 \r\n");
    // The describer gets the preset type, here printed in hex as "8000", and its parameters;
    // trimmed() drops their trailing CRLF.
    SetToolDescriber([](uint32_t type, const QString &parameters, QString &text) {
        text += QStringLiteral("type %1 of %2").arg(type, 0, 16).arg(parameters.trimmed());
    });
    EXPECT_EQ(details(converter, true), "Encoder Preset: To MP3 \r\ntype 8000 of mov:1209");
    // Reset, otherwise the describer stays registered for later tests.
    SetToolDescriber(nullptr);
}

// The generator's presets describe their own settings (the describer is for the encoders).
TEST(PresetDescriptions, GeneratorPresetsDescribeTheirSettings)
{
    // The describer leaves a marker, so the last expectation can show it was never consulted.
    SetToolDescriber([](uint32_t, const QString &, QString &text) { text += QStringLiteral("describer"); });
    const QString text = details(make(TypeGenerator, 0, "exp:<genre>\r\nmin:0\r\n", 0, "G"), true);
    SetToolDescriber(nullptr);
    // Settings without a type line still report "Type: .m3u" right after the heading.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Advanced Playlist Generator preset: G \r\nType: .m3u\n")))
        << qPrintable(text);
    // The "exp:" line of the settings appears as the grouping expression.
    EXPECT_TRUE(text.contains(QStringLiteral("Grouping Expression: <genre>\n"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("describer")));
}

} // namespace
