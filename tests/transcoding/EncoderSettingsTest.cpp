/*
 * Tests that encoder settings read from and write to key text, that value formatters render the
 * expected texts, that each plug-in's bound keys match the items on its settings page, and that
 * the pages show defaults and obey visibility rules. load and store run an EncoderSettings through
 * KeyText via KeyExchangeOver. IdRecorder captures which value slots a plug-in binds. putRecord
 * pushes a record into a tree, and describe, rows and find read back only the rows the tree draws.
 */
#include "FakeWmaBackend.h"
#include "KeyText.h"

#include "transcoding/CtrlOptionTree.h"
#include "transcoding/EncoderPlugin.h"
#include "transcoding/EncoderPluginLame.h"
#include "transcoding/EncoderSettings.h"
#include "transcoding/EncoderTables.h"
#include "transcoding/KeyExchange.h"

#include <gtest/gtest.h>

#include <set>

using namespace Transcoding;
using Item = CCtrlOptionTree::COptionTreeItem;

namespace {

EncoderSettings load(QString text)
{
    EncoderSettings s;
    // The flag is false here and true in store; the round-trip cases show this direction reads
    // text into s.
    KeyText keys(&text, false);
    KeyExchangeOver<KeyText> exchange(&keys);
    s.Exchange(&exchange);
    return s;
}

QString store(EncoderSettings s)
{
    QString text;
    {
        KeyText keys(&text, true);
        KeyExchangeOver<KeyText> exchange(&keys);
        s.Exchange(&exchange);
    }
    return text;
}

// Records the ids a plug-in binds.
struct IdRecorder : KeyExchange {
    std::set<int> ids;
    EncoderSettings *record = nullptr;
    bool IsStoring() const override { return false; }
    bool ExchangeInt(const QString &, int &variable, int) override
    {
        // The id is the bound variable's offset into record->values, e.g. binding
        // record->values[5] records 5; this only holds when the plug-in binds slots of that same
        // record.
        ids.insert(int(&variable - record->values));
        return false;
    }
    bool ExchangeString(const QString &, QString &, const QString &) override { return false; }
    void SetDefaultsOnly(bool) override {}
};

void putRecord(CCtrlOptionTree &tree, const EncoderSettings &s)
{
    // Sets every item from values[item->id()]; the record travels as the void* data, hence the
    // const_cast, and the callback only reads it.
    tree.ApplyValues(
        [](Item *item, bool, void *data) {
            item->SetValue(static_cast<EncoderSettings *>(data)->values[item->id()]);
        },
        false, const_cast<EncoderSettings *>(&s));
}

QStringList rows(const CCtrlOptionTree &tree)
{
    QStringList out;
    for (const Item *item : tree.drawnRows())
        out << item->label() + "=" + item->valueText();
    return out;
}

// The page as the view draws it once every expander was clicked open: lines of label and value,
// three blanks deeper per level. Rows a choice keeps hidden stay out.
QString describe(CCtrlOptionTree &tree)
{
    // Repeats until a pass opens nothing, since opening a row can reveal new expanders further
    // down; only expansions that actually took count, so an expander that stays shut cannot loop
    // forever.
    for (bool opened = true; opened;) {
        opened = false;
        for (Item *item : tree.drawnRows())
            if (item->hasExpander() && !item->isExpanded()) {
                item->Expand(true);
                opened = opened || item->isExpanded();
            }
    }
    QString text;
    for (const Item *item : tree.drawnRows()) {
        int depth = 0;
        // Counts ancestors below the root, so top-level rows get no indent.
        for (const Item *up = item->parent(); up && up != tree.root(); up = up->parent())
            ++depth;
        // Rows with neither label nor value are left out of the text.
        if (!item->label().isEmpty() || !item->valueText().isEmpty())
            text += QString(3 * depth, QLatin1Char(' ')) + item->label() + ": " + item->valueText() + "\r\n";
    }
    return text;
}

Item *find(CCtrlOptionTree &tree, const QString &label)
{
    // Searches drawn rows only, so a row hidden by a choice gives nullptr; the first match wins.
    for (Item *item : tree.drawnRows())
        if (item->label() == label)
            return item;
    return nullptr;
}

} // namespace

// Each case loads text, checks the type and chosen value slots, then stores it again. In these
// cases only enc and changed keys come back, sorted by key with CRLF endings, e.g. bitr, enc,
// mode.
TEST(EncoderSettings, ExchangeRoundTrips)
{
    struct Case {
        const char *name;
        QString in;
        int type;
        std::vector<std::pair<int, int>> values;
        QString out;
    };
    // "MP3" is not recognised and falls back to mp3 without reading bitr, so it stays 128; an
    // unknown encoder or a missing enc key also gives mp3 with the LAME keys at their defaults.
    const Case cases[] = {
        {"mp3 defaults",
         "enc:mp3",
         0,
         {{5, 48}, {6, 1001}, {8, 4}, {10, 5}, {27, -1}, {19, 1}, {16, 1}, {36, -1}},
         "enc:mp3\r\n"},
        {"mp3 with changes",
         "enc:mp3\r\nmode:47\r\nbitr:192\r\n",
         0,
         {{5, 47}, {3, 192}},
         "bitr:192\r\nenc:mp3\r\nmode:47\r\n"},
        {"wma defaults", "enc:wma", 1, {{2, 30}, {3, 1}, {4, 160}, {5, 90}}, "enc:wma\r\n"},
        {"wav", "enc:wav\r\nbits:8\r\n", 2, {{2, 8}, {1, 0}}, "bits:8\r\nenc:wav\r\n"},
        {"case matters", "enc:MP3\r\nbitr:192\r\n", 0, {{3, 128}}, "enc:mp3\r\n"},
        {"unknown encoder ignores LAME keys", "enc:flac\r\nmode:47\r\n", 0, {{5, 48}}, "enc:mp3\r\n"},
        {"no enc at all", "bitr:64", 0, {{3, 128}}, "enc:mp3\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const EncoderSettings s = load(c.in);
        EXPECT_EQ(s.type, c.type);
        for (const auto &[id, value] : c.values)
            EXPECT_EQ(s.values[id], value) << "id " << id;
        EXPECT_EQ(store(s), c.out);
    }
    // Type 3 has no plug-in of its own, yet it still stores under its own name.
    EncoderSettings ogg = load("enc:mp3");
    ogg.type = 3;
    EXPECT_EQ(store(ogg), "enc:ogg\r\n"); // stored with the LAME keys, which hold their defaults
}

// The first formatter argument is passed as 0 throughout; values past the range, such as 10 for
// the quality formatters, give empty text.
TEST(EncoderSettings, FormatterTexts)
{
    struct Case {
        QString (*f)(int, int);
        int value;
        QString text;
    };
    // Derived texts, e.g. VBR quality 5 shows as 6 / 10 (value plus one) and scale 150 as X 1.50
    // (value divided by 100).
    const Case cases[] = {
        {FormatKbps, 0, "Off"},
        {FormatKbps, 128, "128 Kbps"},
        {FormatVbrQuality, 5, "6 / 10"},
        {FormatVbrQuality, 10, ""},
        {FormatEncodingQuality, 6, " 7/10 - Good quality / Not too slow "},
        {FormatEncodingQuality, 9, "10/10 - Best quality / Slowest encoding "},
        {FormatEncodingQuality, 10, ""},
        {FormatPercentLossless, 98, "98%"},
        {FormatPercentLossless, 100, "100% Lossless"},
        {FormatScale, 150, "X 1.50"},
        {FormatScale, 5, "X 0.05"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.f(0, c.value), c.text);
    }
}

TEST(EncoderSettings, EveryKeyHasAnItemAndEveryItemAKey)
{
    // A fake back-end with one codec and single empty CBR and VBR lists, installed for this test
    // by BackendScope, so the WMA page has something to build.
    FakeWmaBackend backend;
    backend.names = {"Codec A"};
    backend.cbr = backend.vbr = {{}};
    BackendScope scope(&backend);
    struct Case {
        int type;
        std::set<int> keysWithoutItem;
    };
    // freef has no item; the WMA "cod" and "frmt" are kept in texts only.
    for (const Case &c : {Case{0, {24}}, Case{1, {1, 2}}, Case{2, {}}}) {
        SCOPED_TRACE(c.type);
        const SmPtr<CEncoderPlugin> plugin = CreateEncoderPlugin(c.type);
        ASSERT_TRUE(plugin.get());
        EncoderSettings record;
        IdRecorder recorder;
        recorder.record = &record;
        // Binding into the recorder collects every value slot the plug-in exchanges, without
        // reading any text.
        plugin->BindSettings(&recorder, &record);
        CCtrlOptionTree tree;
        plugin->BuildSettingsUI(&tree);
        std::set<int> items;
        // Collects the ids of the items the page built, to compare with the bound ids minus the
        // listed exceptions.
        tree.ApplyValues(
            [](Item *item, bool, void *data) { static_cast<std::set<int> *>(data)->insert(item->id()); },
            false, &items);
        std::set<int> expected = recorder.ids;
        for (int id : c.keysWithoutItem)
            expected.erase(id);
        EXPECT_EQ(items, expected);
    }
    // Type 3 gets no plug-in, while type 4 gets the WAV one.
    EXPECT_FALSE(CreateEncoderPlugin(3).get());
    EXPECT_EQ(CreateEncoderPlugin(4)->GetType(), 2);
}

// Compares the fully expanded LAME page against a golden text, three blanks per level; Advanced
// Settings shows only its own row, since adv is off by default.
TEST(EncoderSettings, LamePageShowsTheDefaultsAndDescribesThem)
{
    CCtrlOptionTree tree;
    CEncoderPlugin_Lame().BuildSettingsUI(&tree);
    putRecord(tree, load("enc:mp3"));
    const QString golden = "Basic Settings: \r\n"
                           "   Compression: VBR (Variable Bitrate)\r\n"
                           "      VBR Mode: mtrh (New VBR)\r\n"
                           "      VBR Quality: 6 / 10\r\n"
                           "      VBR Max Bitrate: Off\r\n"
                           "      VBR Min Bitrate: Off\r\n"
                           "   Sample Rate: Same as input\r\n"
                           "   Encoding Quality/Speed:  7/10 - Good quality / Not too slow \r\n"
                           "   Channels: Same as input\r\n"
                           "Frame Parameters: \r\n"
                           "   Copyright: No\r\n"
                           "   Original: Yes\r\n"
                           "   Error Protection (CRC): No\r\n"
                           "   Private Extension: No\r\n"
                           "   Strict ISO: Yes\r\n"
                           "Advanced Settings: No\r\n";
    EXPECT_EQ(describe(tree), golden);
    tree.SetSelection(find(tree, "Channels"));
    // Selecting a row puts the plug-in's description for it in the info text.
    EXPECT_EQ(tree.infoText(), CEncoderPlugin_Lame::GetItemDescription(4));
}

TEST(EncoderSettings, LamePageVisibilityRules)
{
    CCtrlOptionTree tree;
    CEncoderPlugin_Lame().BuildSettingsUI(&tree);
    // adv:1 and ath:9 are read first, so the advanced group and the ATH sub-rows exist before any
    // clicks.
    putRecord(tree, load("enc:mp3\r\nadv:1\r\nath:9\r\n"));
    find(tree, "Advanced Settings")->Expand(true); // as a click on its expander
    // Lists the labels of drawn rows directly below the ATH row, stopping at the first row with
    // another parent; "not drawn" when the ATH row itself is hidden.
    auto athRows = [&] {
        QStringList out;
        const QList<Item *> drawn = tree.drawnRows();
        const int at = int(drawn.indexOf(find(tree, "Absolute Threshold of Hearing")));
        if (at < 0)
            return QStringList("not drawn");
        for (int i = at + 1; i < drawn.size() && drawn[i]->parent() == drawn[at]; ++i)
            out << drawn[i]->label();
        return out;
    };
    const QStringList withAth = athRows();
    EXPECT_EQ(withAth.size(), 5);
    // Value 10 keeps the same five sub-rows as 9, while 7 below hides them all.
    EXPECT_TRUE(tree.UserSetValue(find(tree, "Absolute Threshold of Hearing"), 10));
    EXPECT_EQ(athRows(), withAth); // "ATH only" shows the rows of "With ATH"
    EXPECT_TRUE(tree.UserSetValue(find(tree, "Absolute Threshold of Hearing"), 7));
    EXPECT_TRUE(athRows().isEmpty());

    // A VBR minimum of Off hides Enforce VBR Min; 128 shows it. The rejected value 129 leaves the
    // row at 128.
    EXPECT_EQ(find(tree, "Enforce VBR Min"), nullptr);
    EXPECT_TRUE(tree.UserSetValue(find(tree, "VBR Min Bitrate"), 128));
    EXPECT_NE(find(tree, "Enforce VBR Min"), nullptr);
    EXPECT_FALSE(tree.UserSetValue(find(tree, "VBR Min Bitrate"), 129)); // not a LAME bitrate
    EXPECT_EQ(find(tree, "VBR Min Bitrate")->valueText(), "128 Kbps");

    // Compression set to 50 shows its ratio as 1:11; scaling is turned on first so Scale Both
    // Channels is drawn and can take 150.
    EXPECT_TRUE(tree.UserSetValue(find(tree, "Compression"), 50));
    EXPECT_EQ(find(tree, "Compression Ratio")->valueText(), "1:11");
    EXPECT_TRUE(tree.UserSetValue(find(tree, "Input Scaling"), 1));
    EXPECT_TRUE(tree.UserSetValue(find(tree, "Scale Both Channels"), 150));
    EXPECT_EQ(find(tree, "Scale Both Channels")->valueText(), "X 1.50");
    EXPECT_TRUE(rows(tree).contains("Input Scaling=Yes"));
}

TEST(EncoderSettings, WmaAndWavPages)
{
    CCtrlOptionTree empty;
    // Without a WMA back-end installed, the page builds no rows at all.
    CreateEncoderPlugin(1)->BuildSettingsUI(&empty); // no back-end: the page stays empty
    EXPECT_TRUE(empty.drawnRows().isEmpty());

    FakeWmaBackend backend;
    backend.names = {"Codec A", "Codec B"};
    backend.cbr = backend.vbr = {{}, {}};
    BackendScope scope(&backend);
    CCtrlOptionTree wma;
    CreateEncoderPlugin(1)->BuildSettingsUI(&wma);
    EncoderSettings s = load("enc:wma\r\nvqul:100\r\n");
    // Slot 8 holds the hash of the preferred codec's name, which the page maps back to "Codec B"
    // from the back-end's list.
    s.values[8] = int(CodecNameHash("Codec B"));
    putRecord(wma, s);
    EXPECT_EQ(find(wma, "VBR Quality")->valueText(), "100% Lossless");
    EXPECT_EQ(find(wma, "Preferred Codec")->valueText(), "Codec B");

    CCtrlOptionTree wav;
    CreateEncoderPlugin(2)->BuildSettingsUI(&wav);
    putRecord(wav, load("enc:wav\r\nchn:1\r\n"));
    EXPECT_EQ(describe(wav),
              "Wave Settings: \r\n   Sample Rate: Same As Input\r\n   Channels: Mono\r\n   Bits: Same "
              "As Input\r\n");
}

// Types 3 and 4 leave the name and about text as they were, shown by the "kept" marker.
TEST(EncoderSettings, EncoderNamesAndAboutTexts)
{
    struct Case {
        int type;
        QString name;
        QString aboutStart;
    };
    const Case cases[] = {
        {0, "Mp3 Lame Encoder", "This plugin uses LAME v" + CEncoderPlugin_Lame::LameVersion()},
        {1, "WMA Encoder", "This plugin uses FFmpeg"},
        {2, "Wav Encoder", "This plugin outputs uncompressed PCM data"},
        {3, "kept", "kept"},
        {4, "kept", "kept"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        QString name = "kept", about = "kept";
        GetEncoderInfo(c.type, &name, &about);
        EXPECT_EQ(name, c.name);
        EXPECT_TRUE(about.startsWith(c.aboutStart)) << about.toStdString();
    }
}
