/*
 * Checks the user-agent helpers: the fixed table of agent strings, the round-robin cursor over it,
 * and the default agent that ReadIEUserAgent sets once and then keeps.
 */
#include "platform/http/UserAgents.h"

#include "AgentsForTest.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace platform::http;

TEST(UserAgents, TheTableHasAThousandDistinctRowsOfOneForm)
{
    QSet<QString> seen;
    for (int i = 0; i < kAgentTableSize; ++i) {
        const QString row = agentTableRow(i);
        SCOPED_TRACE(row.toStdString());
        EXPECT_TRUE(row.startsWith(QStringLiteral("Mozilla / 5.0 (")));
        EXPECT_GE(row.size(), 55);
        EXPECT_LE(row.size(), 277);
        // Every slash must have whitespace on both sides, like the spaced form of the prefix
        // above.
        EXPECT_FALSE(row.contains(QRegularExpression(QStringLiteral("\\S/|/\\S"))));
        seen.insert(row);
    }
    EXPECT_EQ(seen.size(), kAgentTableSize);
    // Indexes past either end give an empty string instead of wrapping.
    EXPECT_TRUE(agentTableRow(kAgentTableSize).isEmpty());
    EXPECT_TRUE(agentTableRow(-1).isEmpty());
}

TEST(UserAgents, TheRoundRobinWrapsAfterTheLastRow)
{
    // Moves the shared cursor so the next call hands out row 998, followed by 999, 0 and 1.
    walkAgentTableTo(998);
    EXPECT_EQ(nextTableAgent(), agentTableRow(998));
    EXPECT_EQ(nextTableAgent(), agentTableRow(999));
    EXPECT_EQ(nextTableAgent(), agentTableRow(0));
    EXPECT_EQ(nextTableAgent(), agentTableRow(1));
}

TEST(UserAgents, TheDefaultAgentIsReadOnce)
{
    // A default that is already set is kept, so it is cleared first; the last line clears it again
    // for later tests.
    setDefaultAgentForTest(QString());
    ReadIEUserAgent(QStringLiteral("Chosen/1.0"));
    EXPECT_EQ(defaultAgent(), QStringLiteral("Chosen/1.0"));
    ReadIEUserAgent(QStringLiteral("Later/2.0"));
    EXPECT_EQ(defaultAgent(), QStringLiteral("Chosen/1.0"));
    setDefaultAgentForTest(QString());
    ReadIEUserAgent();
    EXPECT_TRUE(defaultAgent().startsWith(QStringLiteral("Mozilla/5.0 (X11; Linux")));
    setDefaultAgentForTest(QString());
}
