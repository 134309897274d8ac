/*
 * Checks how CParamExchange carries settings between lines of key:value text and variables, in
 * both directions. ToolSettings runs one routine for loading and storing: it binds an exchange to
 * the text, parses it, then exchanges each key with its default. The string of 0s and 1s it
 * returns records which keys were found. Load cases check the values, the unchanged text and that
 * string; store cases check the written text, then read it back.
 */
#include "presets/ParamExchange.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The settings of an imaginary tool, exchanged by one routine in both directions.
struct ToolSettings {
    QString name = QStringLiteral("Default");
    int count = 5;
    QString pattern = QStringLiteral("<title>");

    // Returns which exchanges answered true, as a string of 0 and 1.
    QString exchange(QString &text, CParamExchange::Direction direction, bool defaultsOnly = false)
    {
        // The exchange keeps a pointer to text, so text must outlive it; on Store the whole text
        // is replaced, which is why the stale line never survives.
        CParamExchange ex(&text, direction);
        ex.ParseText();
        // Set after ParseText; when true, every key reads as absent, so loading yields the
        // defaults and each exchange answers false.
        ex.m_defaultsOnly = defaultsOnly;
        QString found;
        // A key answers '1' only when the text held it; e.g. "pat:a:1:2" gives "001", with the
        // value taken after the first colon only.
        found += ex.ExchangeString(QStringLiteral("name"), name, QStringLiteral("Default")) ? '1' : '0';
        found += ex.ExchangeInt(QStringLiteral("n"), count, 5) ? '1' : '0';
        found += ex.ExchangeString(QStringLiteral("pat"), pattern, QStringLiteral("<title>")) ? '1' : '0';
        return found;
    }
};

TEST(ParamExchange, LoadsTexts)
{
    struct Case {
        const char *name;
        QString text;
        bool defaultsOnly;
        QString wantName;
        int wantCount;
        QString wantPattern;
        QString found;
    };
    // Each case starts from name "before" and count 99, so a default in the result shows that an
    // absent key assigned it; e.g. "n:abc" finds the key and gives 0, not 5.
    const Case cases[] = {
        {"empty text gives every default", "", false, "Default", 5, "<title>", "000"},
        {"value holding colons", "pat:a:1:2\r\n", false, "Default", 5, "a:1:2", "001"},
        {"later line of a key wins", "name:x\r\nname:y\r\n", false, "y", 5, "<title>", "100"},
        {"lines without a colon and empty lines ignored", "name\r\n\r\nn:7\r\njunk\r\n", false, "Default", 7,
         "<title>", "010"},
        {"number followed by letters", "n:12abc\r\n", false, "Default", 12, "<title>", "010"},
        {"no number at all is found as 0", "n:abc\r\n", false, "Default", 0, "<title>", "010"},
        {"blanks and sign", "n:  -42x\r\n", false, "Default", -42, "<title>", "010"},
        {"overflow is clamped", "n:99999999999999999999\r\n", false, "Default", INT_MAX, "<title>", "010"},
        {"keys differ by case", "Name:x\r\nN:3\r\n", false, "Default", 5, "<title>", "000"},
        {"last line without its separator", "name:a\r\npat:<artist>", false, "a", 5, "<artist>", "101"},
        {"empty key is a key", ":v\r\nname:\r\n", false, "", 5, "<title>", "100"},
        {"defaults only ignores present keys", "name:a\r\nn:1\r\n", true, "Default", 5, "<title>", "000"},
        {"a lone line feed does not end a line", "name:a\nn:1\r\n", false, "a\nn:1", 5, "<title>", "100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolSettings s;
        s.name = QStringLiteral("before");
        s.count = 99;
        QString text = c.text;
        EXPECT_EQ(s.exchange(text, CParamExchange::Direction::Load, c.defaultsOnly), c.found);
        EXPECT_EQ(s.name, c.wantName);
        EXPECT_EQ(s.count, c.wantCount);
        EXPECT_EQ(s.pattern, c.wantPattern);
        EXPECT_EQ(text, c.text); // loading never rewrites the text
    }
}

TEST(ParamExchange, StoresOnlyWhatDiffersFromTheDefaults)
{
    struct Case {
        const char *name;
        QString valueName;
        int count;
        QString pattern;
        QString text;
    };
    // Values equal to their defaults are not written, and the comparison is case-sensitive, so
    // "default" is stored while "Default" is not.
    const Case cases[] = {
        {"all defaults give an empty text", "Default", 5, "<title>", ""},
        {"case differs from the default", "default", 5, "<title>", "name:default\r\n"},
        {"int and string", "Default", -3, "a:b", "n:-3\r\npat:a:b\r\n"},
        {"carriage returns are dropped so no key is injected", "x\r\nn:9", 5, "<title>", "name:x\nn:9\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolSettings s;
        s.name = c.valueName;
        s.count = c.count;
        s.pattern = c.pattern;
        QString text = QStringLiteral("stale:1\r\n");
        s.exchange(text, CParamExchange::Direction::Store);
        EXPECT_EQ(text, c.text);
        ToolSettings back;
        back.exchange(text, CParamExchange::Direction::Load);
        // Name is not compared because dropping the carriage return changes it: "x\r\nn:9" comes
        // back as "x\nn:9", since a lone line feed ends no line.
        EXPECT_EQ(back.count, c.count);
        EXPECT_EQ(back.pattern, c.pattern);
    }
}

TEST(ParamExchange, FinishUnbindsAndSetValueSuppliesAKey)
{
    QString text;
    {
        CParamExchange ex(&text, CParamExchange::Direction::Store);
        ex.SetValue(QStringLiteral("type"), QStringLiteral("mp3"));
        // Finish(true) writes the stored lines into text and unbinds the exchange, so the second
        // call and the destructor both leave "kept" alone.
        ex.Finish(true);
        EXPECT_EQ(text, QStringLiteral("type:mp3\r\n"));
        text = QStringLiteral("kept");
        ex.Finish(true); // no longer bound: writes nothing
    }                    // nor does the destructor
    EXPECT_EQ(text, QStringLiteral("kept"));

    QString source;
    CParamExchange load(&source, CParamExchange::Direction::Load);
    load.ParseText();
    // SetValue gives a loading exchange a key that the empty text lacks, and the next
    // ExchangeString finds it.
    load.SetValue(QStringLiteral("type"), QStringLiteral("wma"));
    QString type;
    EXPECT_TRUE(load.ExchangeString(QStringLiteral("type"), type));
    EXPECT_EQ(type, QStringLiteral("wma"));
    QString untouched = QStringLiteral("same");
    EXPECT_FALSE(load.ExchangeString(QStringLiteral("absent"), untouched));
    EXPECT_EQ(untouched, QStringLiteral("same")); // no default: left as it was
}

} // namespace
