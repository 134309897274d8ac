// The records a Form node keeps its fields in, and the small text helpers of forms.
#include "presets/FormFields.h"

#include "fields/Fields.h"

#include <gtest/gtest.h>

using namespace Presets;

namespace {

// Ends each stored record.
const QChar FF = QChar(0x0C);

// A named input text and the fields ParseFormFields must return for it.
struct RecordCase {
    const char *name;
    QString text;
    QList<FormField> fields;
};

TEST(FormRecords, ReadTable)
{
    // A record is the kind, a space, the attribute, a space and then the value, with a List's
    // entries on the lines after it. Empty records between form feeds are skipped. Kind 4,
    // attribute 124, overflowing numbers and missing digits drop the record, and only the single
    // separator space is taken from the value. When the value is empty, the first entry becomes
    // the value, so "3 5 \na\nb" gives value a and entries b.
    const QList<RecordCase> cases = {
        {"every kind",
         QStringLiteral("0 0 Hello\f1 2 <title>\f2 3 $upper(<artist>)\f3 5 x\na\nb\f"),
         {{FormLabel, 0, "Hello", {}},
          {FormTextInput, FieldTitle, "<title>", {}},
          {FormExpression, FieldArtist, "$upper(<artist>)", {}},
          {FormList, FieldGenre, "x", {"a", "b"}}}},
        {"runs of form feeds",
         QStringLiteral("\f\f1 2 a\f\f\f1 4 b\f\f"),
         {{FormTextInput, FieldTitle, "a", {}}, {FormTextInput, FieldAlbum, "b", {}}}},
        {"no final form feed",
         QStringLiteral("1 2 a\f3 5 r\nj"),
         {{FormTextInput, FieldTitle, "a", {}}, {FormList, FieldGenre, "r", {"j"}}}},
        {"kind 4 dropped", QStringLiteral("4 2 a\f1 2 b\f"), {{FormTextInput, FieldTitle, "b", {}}}},
        {"attribute 124 dropped", QStringLiteral("1 124 a\f1 123 b\f"), {{FormTextInput, 123, "b", {}}}},
        {"no digits dropped", QStringLiteral("Label\f1 2 b\f"), {{FormTextInput, FieldTitle, "b", {}}}},
        // A record without its attribute must not take the value's digits as the attribute.
        {"missing attribute", QStringLiteral("1 x7 value\f1 7\f"), {{FormTextInput, FieldComment, "", {}}}},
        {"huge numbers", QStringLiteral("99999999999999999999 2 a\f1 99999999999999999999 b\f"), {}},
        {"empty value before entries", QStringLiteral("3 5 \na\nb\f"), {{FormList, FieldGenre, "a", {"b"}}}},
        {"value keeps its spaces",
         QStringLiteral("1 2  two  spaces \f"),
         {{FormTextInput, FieldTitle, " two  spaces ", {}}}},
        {"empty text", QString(), {}},
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseFormFields(c.text), c.fields);
    }
}

TEST(FormRecords, GenreExampleBytesAndRoundTrip)
{
    const QList<FormField> genre = {{FormList, FieldGenre, "x", {"a", "b"}}};
    // Writing puts kind, attribute and value on the first line and each entry on its own line,
    // then ends the record with a form feed.
    EXPECT_EQ(WriteFormFields(genre).toUtf8(), QByteArray("3 5 x\na\nb\x0c"));

    const QList<FormField> all = {{FormLabel, 0, "Read me", {}},
                                  {FormTextInput, FieldFileName, "<fn>", {}},
                                  {FormExpression, FieldTitle, "<artist> - x", {}},
                                  {FormList, FieldYear, "1999", {"2000", "2001"}}};
    // Parsing the written text gives back the same fields for every kind.
    EXPECT_EQ(ParseFormFields(WriteFormFields(all)), all);
    // Empty entries are not written.
    EXPECT_EQ(WriteFormFields({{FormList, 5, "x", {"", "a"}}}), QStringLiteral("3 5 x\na") + FF);
}

TEST(FormRecords, NextFieldRecordAdvances)
{
    // The kind 9 record and the empty record between two form feeds are skipped, and the last
    // record needs no closing form feed.
    const QString text = QStringLiteral("9 2 skip\f1 2 first\f\f2 3 second");
    qsizetype position = 0;
    int kind = -1, attribute = -1;
    QString value;
    ASSERT_TRUE(NextFieldRecord(text, position, kind, attribute, value));
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(attribute, 2);
    EXPECT_EQ(value, QStringLiteral("first"));
    ASSERT_TRUE(NextFieldRecord(text, position, kind, attribute, value));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(value, QStringLiteral("second"));
    EXPECT_FALSE(NextFieldRecord(text, position, kind, attribute, value));
    // NextFieldRecord advances position in place, and after the last record it rests at the end of
    // the text.
    EXPECT_EQ(position, text.size());
}

TEST(FormRecords, AbsolutePaths)
{
    // A path counts as absolute when it starts with / or \, or with a letter (é included), a colon
    // and a slash of either kind. A \\server path counts only with a share after it, so "C:"
    // alone, "1:\x" and "\\srv" are not absolute.
    const std::pair<QString, bool> cases[] = {
        {"/music/a", true}, {"/", true},     {"\\music\\a", true}, {"C:\\x", true},  {"c:/x", true},
        {"C:", false},      {"name", false}, {"sub/name", false},  {"1:\\x", false}, {"\\\\srv\\share", true},
        {"\\\\srv", false}, {"", false},     {"ab", false},        {"é:\\x", true},
    };
    for (const auto &[text, absolute] : cases)
        EXPECT_EQ(IsAbsolutePath(text), absolute) << qPrintable(text);
    // A share name ends at a zero or 0x01 character.
    EXPECT_FALSE(IsAbsolutePath(QStringLiteral("\\\\srv") + QChar(1) + QStringLiteral("\\x")));
}

TEST(FormRecords, ReplaceTextTable)
{
    struct Case {
        QString text, find, replacement;
        bool caseSensitive;
        QString expected;
    };
    // ReplaceText writes its result into the first argument, replacing the "stale" text.
    // Case-insensitive matching also folds É to é, and "aaa" with "aa" replaced gives "ba" because
    // matches do not overlap.
    const Case cases[] = {
        {"a\nb\n", "\n", "\r\n", true, "a\r\nb\r\n"},
        {"Rock ROCK rock", "rock", "Pop", false, "Pop Pop Pop"},
        {"Rock ROCK rock", "rock", "Pop", true, "Rock ROCK Pop"},
        {"ÉTÉ été", "été", "x", false, "x x"},
        {"aaa", "aa", "b", true, "ba"},
        {"text", "", "x", true, "text"},
        {"", "a", "x", true, ""},
    };
    for (const Case &c : cases) {
        QString out = QStringLiteral("stale");
        ReplaceText(out, c.text, c.find, c.replacement, c.caseSensitive);
        EXPECT_EQ(out, c.expected) << qPrintable(c.text + " / " + c.find);
    }
}

TEST(FormRecords, Hex8)
{
    // Pads to at least eight uppercase hex digits and never cuts a longer value, so 0x1234567890
    // keeps all ten.
    EXPECT_EQ(FormatHex8(0x1a), QStringLiteral("0000001A"));
    EXPECT_EQ(FormatHex8(0x1234567890ull), QStringLiteral("1234567890"));
}

} // namespace
