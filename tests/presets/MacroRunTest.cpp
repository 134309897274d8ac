/*
 * Runs macro trees of presets against a temporary copy of a tagged MP3 and checks two things: the
 * status each run returns and the lines the scripted host records. Small builders make the steps
 * (set-attribute, output, Stop, If on the title) and nest them under a macro node in list order.
 * Before each test the fixture opens the copy and makes its title "Pop Music", so every If on the
 * title sees that value unless a case changes it. ConditionTable skips running macros and calls
 * TestCondition on one If node after setting the title for each case.
 */
#include "OperationFakes.h"
#include "ScriptedHost.h"
#include "TempDir.h"

#include "fields/Fields.h"

#include <gtest/gtest.h>

using namespace Presets;

namespace {

// Steps of the macros below. `ok` stores a new value (1), `fail` stores the value the file
// already has (2), `mark` prints its name (0).
int g_okCount = 0;
// Each call bumps the global counter, so two ok() steps in a row still write different text to
// FieldTemp; the counter is never reset, so values keep growing across tests.
PPtr ok()
{
    return CreatePreset(TypeSetAttribute, 0, QStringLiteral("value %1").arg(++g_okCount), FieldTemp, "", "");
}
PPtr fail()
{
    return CreatePreset(TypeSetAttribute, 0, QStringLiteral("<title>"), FieldTitle, "", "");
}
PPtr mark(const char *name)
{
    // The name becomes the output text, which printed() gets back by cutting off the host's
    // prefix.
    return CreatePreset(TypeOutput, 0, QLatin1String(name), 0, "", "");
}
// extraFlags is ORed in next to UtilityStopMacro, so a case can add FlagCommentedOut to the same
// Stop.
PPtr stop(uint32_t extraFlags = 0)
{
    return CreatePreset(TypeUtility, UtilityStopMacro | extraFlags, "", 0, "", "");
}
PPtr ifTitle(uint32_t flags, const QString &lines, std::initializer_list<PPtr> steps)
{
    // The lines string holds the values compared against the title; flags carry the operator and
    // the IfElse, IfNot, IfPreviousStep or IfCaseSensitive bits.
    const PPtr node = CreatePreset(TypeIf, flags, lines, FieldTitle, "", "");
    // A null after node appends, so children keep the list's order; the nested Stop case relies on
    // mark("A") running before the inner If.
    for (const PPtr &step : steps)
        node->InsertChild(step, PPtr());
    return node;
}
PPtr macroOf(std::initializer_list<PPtr> steps)
{
    const PPtr macro = CreatePreset(TypeMacro, 0, "", 0, "", "");
    for (const PPtr &step : steps)
        macro->InsertChild(step, PPtr());
    return macro;
}

class MacroRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Works on a copy named a.mp3 inside the temporary directory, which the macro steps then
        // write to.
        file = openRead(dir.copyFixture("tagged.mp3", "a.mp3"));
        // The test stops here if the file could not be read, since every later step dereferences
        // file.
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
        // The tables assume this title: contains "pop" holds case-insensitively, while equals
        // "nope" or "x" does not.
        setTitle(QStringLiteral("Pop Music"));
    }
    void TearDown() override { forget(file); }
    void setTitle(const QString &title)
    {
        // Writes only when the value differs, and a failed write aborts the test through
        // ASSERT_TRUE.
        if (file->GetField(FieldTitle) != title) {
            ASSERT_TRUE(file->SetField(FieldTitle, title));
        }
    }
    QStringList printed() const
    {
        QStringList lines;
        for (const QString &call : host.calls())
            lines << call.mid(5); // "out: "
        return lines;
    }

    Upstairs up;
    ScriptedHost host;
    TempDir dir;
    CMediaFile *file = nullptr;
};

// Example from the first case: equals "nope" fails on "Pop Music", the Else-If contains "pop"
// holds and prints B, and the later Else-If is skipped because an earlier link held. The third
// case traces previous-step Ifs: after fail() only the Not form runs (B), after ok() only the
// plain form runs (C).
TEST_F(MacroRun, StatusTable)
{
    const uint32_t equals = IfEquals, contains = IfContains, previous = IfPreviousStep;
    struct Case {
        const char *name;
        PPtr macro;
        QStringList printed;
        int status;
    };
    const Case cases[] = {
        {"only the first Else-If that holds runs",
         macroOf({ok(), ifTitle(equals, "nope", {mark("A")}), ifTitle(contains | IfElse, "pop", {mark("B")}),
                  ifTitle(contains | IfElse, "music", {mark("C")})}),
         {"B"},
         0},
        {"a chain runs on until one holds",
         macroOf({ifTitle(equals, "x", {mark("A")}), ifTitle(equals | IfElse, "y", {mark("B")}),
                  ifTitle(equals | IfElse, "pop music", {mark("C")}), mark("D")}),
         {"C", "D"},
         0},
        {"previous-step If after a failing step runs only with Not",
         macroOf({fail(), ifTitle(previous, "", {mark("A")}), fail(),
                  ifTitle(previous | IfNot, "", {mark("B")}), ok(), ifTitle(previous, "", {mark("C")}), ok(),
                  ifTitle(previous | IfNot, "", {mark("D")})}),
         {"B", "C"},
         1},
        {"a commented-out Stop does not stop", macroOf({stop(FlagCommentedOut), mark("A")}), {"A"}, 0},
        {"Stop ends the macro for the file", macroOf({mark("A"), stop(), mark("B")}), {"A"}, 4},
        {"Stop inside a nested If ends the whole macro",
         macroOf({ifTitle(contains, "pop", {mark("A"), ifTitle(contains, "music", {stop()})}), mark("B")}),
         {"A"},
         4},
        {"a failing step does not stop", macroOf({fail(), mark("A"), fail()}), {"A"}, 2},
        {"the result is the last step's, without the If bit",
         macroOf({fail(), ifTitle(contains, "pop", {ok()})}),
         {},
         1},
        {"a step that reports nothing leaves 0", macroOf({ok(), mark("A")}), {"A"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The host keeps calls between runs, so each case starts from an empty list before
        // comparing printed lines.
        host.clearCalls();
        // The node, the file and the macro root are all the same macro here.
        EXPECT_EQ(c.macro->Run(c.macro, file, c.macro), c.status);
        EXPECT_EQ(printed(), c.printed);
    }
}

// A file flagged as cancelled stops the macro with RunStop before anything prints. Once the flag
// is cleared, every kind of step run without a file returns RunNothing and leaves no output and no
// stored value.
TEST_F(MacroRun, CancelledFilesStopAndFileStepsNeedAFile)
{
    const PPtr macro = macroOf({mark("A")});
    file->SetFlags(CMediaFile::FlagCancel);
    EXPECT_EQ(macro->Run(macro, file, macro), RunStop);
    file->ClearFlags(CMediaFile::FlagCancel);
    // The list includes the macro itself and an If whose child would print, so neither nesting nor
    // condition runs without a file.
    for (const PPtr &step : {ok(), mark("B"), macro, ifTitle(IfContains, "", {mark("C")}), stop()}) {
        EXPECT_EQ(step->Run(step, nullptr, step), RunNothing);
    }
    EXPECT_TRUE(host.calls().isEmpty());
    // ok() ran only with a null file, so FieldTemp must still hold no value.
    EXPECT_EQ(file->GetField(FieldTemp), QString());
}

// Lines are separated by "\r\n" and the condition holds if any one line matches. Examples: "2:30"
// read as a number gives 230. Against "95", the line "090" is longer than the value and fails even
// though 90 < 95. The unknown operator 9 never holds.
TEST_F(MacroRun, ConditionTable)
{
    struct Case {
        const char *name;
        QString title;
        uint32_t flags;
        QString lines;
        bool holds;
    };
    const Case cases[] = {
        {"contains one of the lines", "Pop Music", IfContains, "Rock\r\nPop", true},
        {"contains, other case", "ROCK", IfContains, "Rock\r\nPop", true},
        {"contains with Not", "ROCK", IfContains | IfNot, "Rock\r\nPop", false},
        {"contains none", "Jazz", IfContains, "Rock\r\nPop", false},
        {"empty line equals an empty value", "", IfEquals, "", true},
        {"empty line with Not on a value", "Jazz", IfEquals | IfNot, "", true},
        {"a line longer than the value never matches", "95", IfNumberGreater, "090", false},
        {"number greater", "95", IfNumberGreater, "90", true},
        {"number at least, equal", "95", IfNumberAtLeast, "95", true},
        {"2:30 reads as 230", "2:30", IfNumberEqual, "230", true},
        {"no number in the value", "n/a", IfNumberEqual, "1", false},
        {"a trailing line break matches anything but equals", "abc", IfContains, "Zzz\r\n", true},
        {"a trailing line break and equals", "abc", IfEquals, "Zzz\r\n", false},
        {"accents fold", QStringLiteral("É"), IfEquals, QStringLiteral("é"), true},
        {"case-sensitive accents", QStringLiteral("É"), IfEquals | IfCaseSensitive, QStringLiteral("é"),
         false},
        {"sharp s is no thorn", QStringLiteral("ß"), IfEquals, QStringLiteral("þ"), false},
        {"contains an accent", QStringLiteral("CAFÉ"), IfContains, QStringLiteral("fé"), true},
        {"starts with", "Pop Music", IfStartsWith, "pop", true},
        {"starts with, case-sensitive", "Pop Music", IfStartsWith | IfCaseSensitive, "pop", false},
        {"ends with", "Pop Music", IfEndsWith, "MUSIC", true},
        {"multi-line value", "one\ntwo", IfEndsWith, "two", true},
        {"contains across the value's line break", "one\ntwo", IfContains, "e\nt", true},
        {"unknown operator", "Pop", 9, "Pop", false},
        {"previous-step operator always holds here", "", IfPreviousStep, "x", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The title is rewritten per case; setTitle skips the write when it already matches.
        setTitle(c.title);
        const PPtr condition = CreatePreset(TypeIf, c.flags, c.lines, FieldTitle, "", "");
        // IfPreviousStep holds here because TestCondition runs outside any macro, with no earlier
        // step.
        EXPECT_EQ(condition->TestCondition(file), c.holds);
    }
}

} // namespace
