#include "platform/browser/JavascriptMachine.h"

#include "ChildRun.h"
#include "FaultEngine.h"
#include "ToolSlowdown.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

// A script machine's page engine is a process of its own, yet a leak of the engine fails the test
// that started it: let end by itself when its machine goes, the engine reports the leak on the
// standard error it shares with the test, where the suites' report check reads it
// (tests/CMakeLists.txt). Here that test runs in a child, whose standard error is read whole.

namespace {

// The child's standard error, with its reports' headlines changed so that this test's own output
// does not read as a report.
std::string childErrors(const ChildOutcome &outcome)
{
    QString text = QString::fromStdString(outcome.standardError);
    text.replace(QLatin1String("ERROR: "), QLatin1String("[child] "));
    return text.left(4000).toStdString();
}

} // namespace

TEST(EngineLeak, AnEnginesLeakIsReportedInTheOutputOfTheTestThatStartedIt)
{
    const struct {
        const char *what;
        const char *trace; // what the child's script has the tests' engine do
        bool leaks;
    } cases[] = {
        {"an engine that loses a block", kLeak, true},
        {"an engine that loses nothing", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ChildOutcome outcome = runChildTest(60000 * kToolSlowdown, "EngineLeak.DISABLED_MachineChild",
                                                  {QString::fromLatin1(c.trace)});
        ASSERT_TRUE(outcome.exitedNormally) << "status " << outcome.status << ": " << childErrors(outcome);
        EXPECT_EQ(outcome.output, "2;ended") << childErrors(outcome);
        const QString said = QString::fromStdString(outcome.standardError);
        // Named, not written in the checks: a failed check prints its text, which would read as a report.
        const bool reported = said.contains(QLatin1String("ERROR: LeakSanitizer"));
        const bool thisBlock = said.contains(QStringLiteral("Direct leak of %1 byte(s)").arg(kLeakBytes));
        // The machine's end waited for the engine's, and says the code the report ended it with.
        const bool endSaid = said.contains(
            QRegularExpression(QStringLiteral("plintor: the page engine \\d+ ended with code")));
        EXPECT_EQ(reported, c.leaks) << childErrors(outcome);
        EXPECT_EQ(thisBlock, c.leaks) << childErrors(outcome);
        EXPECT_EQ(endSaid, c.leaks) << childErrors(outcome);
    }
}

// The test above's child: a machine in the tests' engine calls Plintor.trace with the text it is
// given, and goes.
TEST(EngineLeak, DISABLED_MachineChild)
{
    const QStringList arguments = childArguments();
    if (arguments.size() != 1)
        GTEST_SKIP() << "run by AnEnginesLeakIsReportedInTheOutputOfTheTestThatStartedIt";
    const FaultEngine faults;
    std::string said;
    {
        CJavascriptMachine machine;
        if (!machine.LoadScript(QStringLiteral("function Ret(c) { document.body._returnCode = c; }\n")))
            answerParent("no script: " + machine.lastError().toStdString());
        said = std::to_string(machine.Eval(
            QStringLiteral("Plintor.trace(%1); Ret(2);").arg(MakeScriptStringLiteral(arguments[0]))));
    }
    answerParent(said + ";ended");
}
