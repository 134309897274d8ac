/*
 * These tests check the converter's built-in presets. GetBuiltInPreset both returns a preset's key
 * text and name and applies the preset to the request. The text is compared as a key map after
 * parse. A fresh request of the same mode loads that text through KeyText and KeyExchangeOver, and
 * store writes it back out again. Mode 0 has 20 presets and mode 1 has 4; every request is
 * released with Discard.
 */
#include "KeyText.h"

#include "transcoding/Converter.h"
#include "transcoding/KeyExchange.h"

#include <gtest/gtest.h>

#include <map>

using namespace Transcoding;

namespace {

using Keys = std::map<QString, QString>;

// Splits on CRLF and skips empty lines. The key is the text before the first ':' and the value is
// everything after it, further colons included. For example, "exp:DEF:x" gives key exp and value
// "DEF:x". A repeated key keeps its last value.
Keys parse(const QString &text)
{
    Keys keys;
    for (const QString &line : text.split("\r\n", Qt::SkipEmptyParts))
        keys[line.section(':', 0, 0)] = line.section(':', 1);
    return keys;
}

// KeyText is built with true for storing, where the load in the round-trip test passes false. The
// inner scope closes the exchange and the KeyText before the text is returned.
QString store(CConverter &request)
{
    QString text;
    {
        KeyText keys(&text, true);
        KeyExchangeOver<KeyText> exchange(&keys);
        request.SerializeSettings(&exchange);
    }
    return text;
}

struct PresetCase {
    int mode;
    int n;
    const char *name;
    Keys keys; // the whole stored text; every other key holds its default
};

// Replacing presets carry mov 1209 and an empty expression besides their encoder values.
const Keys kReplace = {{"mov", "1209"}, {"exp", ""}};

// insert skips keys that are already present, so a preset's own value would win over kReplace. For
// example, with({{"enc","mp3"}}) gives enc, mov and exp.
Keys with(Keys keys, const Keys &more = kReplace)
{
    keys.insert(more.begin(), more.end());
    return keys;
}

// A value named in the preset's title but absent from its keys must be the default, as with "VBR
// 6/10", which lists no vbrq.
const PresetCase kPresets[] = {
    {0, 0, "Encode a copy in MP3", {{"enc", "mp3"}}},
    {0, 1, "Encode a copy in WMA", {{"enc", "wma"}}},
    {0, 2, "Export to WAV", {{"enc", "wav"}}},
    {0, 3, "Convert to WMA - VBR 90%", with({{"enc", "wma"}})},
    {0, 4, "Convert to WMA - VBR 75%", with({{"enc", "wma"}, {"vqul", "75"}})},
    {0, 5, "Convert to WMA - VBR 50%", with({{"enc", "wma"}, {"vqul", "50"}})},
    {0, 6, "Convert to WMA - CBR 160 kbps", with({{"enc", "wma"}, {"vbr", "0"}})},
    {0, 7, "Convert to WMA - CBR 128 kbps", with({{"enc", "wma"}, {"vbr", "0"}, {"cbtr", "128"}})},
    {0, 8, "Convert to WMA - CBR 96 kbps", with({{"enc", "wma"}, {"vbr", "0"}, {"cbtr", "96"}})},
    {0, 9, "Convert to MP3 - CBR 160 kbps", with({{"enc", "mp3"}, {"mode", "47"}, {"bitr", "160"}})},
    {0, 10, "Convert to MP3 - CBR 128 kbps", with({{"enc", "mp3"}, {"mode", "47"}})},
    {0, 11, "Convert to MP3 - CBR 96 kbps", with({{"enc", "mp3"}, {"mode", "47"}, {"bitr", "96"}})},
    {0, 12, "Convert to MP3 - ABR ~160 kbps", with({{"enc", "mp3"}, {"mode", "49"}, {"abrm", "160"}})},
    {0, 13, "Convert to MP3 - ABR ~128 kbps", with({{"enc", "mp3"}, {"mode", "49"}})},
    {0, 14, "Convert to MP3 - ABR ~96 kbps", with({{"enc", "mp3"}, {"mode", "49"}, {"abrm", "96"}})},
    {0, 15, "Convert to MP3 - VBR 8/10", with({{"enc", "mp3"}, {"vbrq", "7"}})},
    {0, 16, "Convert to MP3 - VBR 7/10", with({{"enc", "mp3"}, {"vbrq", "6"}})},
    {0, 17, "Convert to MP3 - VBR 6/10", with({{"enc", "mp3"}})},
    {0, 18, "Convert to MP3 - VBR 5/10", with({{"enc", "mp3"}, {"vbrq", "4"}})},
    {0, 19, "Convert to MP3 - VBR 4/10", with({{"enc", "mp3"}, {"vbrq", "3"}})},
    {1, 0, "Rip to MP3", {{"enc", "mp3"}}},
    {1, 1, "Rip to WMA", {{"enc", "wma"}}},
    {1, 2, "Rip to WAV", {{"enc", "wav"}}},
    {1, 3, "Rip to WMA - Lossless", {{"enc", "wma"}, {"vqul", "100"}}},
};

TEST(BuiltInPreset, NamesAndTextsRoundTripThroughARequest)
{
    for (const PresetCase &c : kPresets) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " preset " << c.n);
        auto request = CConverter::Create(c.mode);
        QString text, name;
        ASSERT_TRUE(request->GetBuiltInPreset(c.n, &text, &name));
        EXPECT_EQ(name, QString(c.name));
        EXPECT_EQ(parse(text), c.keys) << text.toStdString();

        // A fresh request of the same mode loads the text and stores it back unchanged.
        auto loaded = CConverter::Create(c.mode);
        {
            KeyText keys(&text, false);
            KeyExchangeOver<KeyText> exchange(&keys);
            loaded->SerializeSettings(&exchange);
        }
        // Comparing parsed maps makes the result independent of the order of the keys.
        EXPECT_EQ(parse(store(*loaded)), parse(text));
        // A preset sets the replace mode exactly when its text carries a mov key.
        EXPECT_EQ(loaded->m_mov,
                  c.keys.count("mov") ? int(CConverter::MoveReplace) : int(CConverter::MoveNew));
        request->Discard();
        loaded->Discard();
    }
}

TEST(BuiltInPreset, ValuesLandInTheEncoderSlots)
{
    // Slot ids of the encoder keys: WMA vbr 3, cbtr 4, vqul 5; LAME bitr 3, mode 5, abrm 9, vbrq 10.
    auto request = CConverter::Create(0);
    QString text, name;
    // Preset 8, WMA CBR 96: encoder type 1, vbr slot 0, cbtr slot 96.
    ASSERT_TRUE(request->GetBuiltInPreset(8, &text, &name));
    EXPECT_EQ(request->m_settings.type, 1);
    EXPECT_EQ(request->m_settings.values[3], 0);
    EXPECT_EQ(request->m_settings.values[4], 96);
    // Preset 14, MP3 ABR ~96: encoder type 0, mode slot 49, abrm slot 96.
    ASSERT_TRUE(request->GetBuiltInPreset(14, &text, &name));
    EXPECT_EQ(request->m_settings.type, 0);
    EXPECT_EQ(request->m_settings.values[5], 49);
    EXPECT_EQ(request->m_settings.values[9], 96);
    EXPECT_EQ(request->m_mov, int(CConverter::MoveReplace));
    EXPECT_TRUE(request->m_exp.isEmpty());
    // A later plain copy preset gives the defaults back, not the previous preset's values.
    ASSERT_TRUE(request->GetBuiltInPreset(0, &text, &name));
    EXPECT_EQ(request->m_settings.values[5], 48);
    EXPECT_EQ(request->m_mov, int(CConverter::MoveNew));
    EXPECT_EQ(request->m_exp, QString("Cnv. <fn>"));
    request->Discard();

    auto ripper = CConverter::Create(1);
    // Rip preset 3, WMA lossless: the vqul slot becomes 100 while the move mode stays MoveNew.
    ASSERT_TRUE(ripper->GetBuiltInPreset(3, &text, &name));
    EXPECT_EQ(ripper->m_settings.values[5], 100);
    EXPECT_EQ(ripper->m_mov, int(CConverter::MoveNew));
    EXPECT_TRUE(ripper->m_exp.startsWith("DEF:"));
    ripper->Discard();
}

TEST(BuiltInPreset, ListsEndAfterTheirLastItem)
{
    for (int mode : {0, 1}) {
        auto request = CConverter::Create(mode);
        QString text = "untouched", name = "untouched";
        // end is one past the last index, so end - 1 must still succeed.
        const int end = mode == 0 ? 20 : 4;
        // Each refused index must leave both outputs exactly as they were.
        for (int n : {-1, end, end + 1, 100}) {
            EXPECT_FALSE(request->GetBuiltInPreset(n, &text, &name)) << mode << " " << n;
            EXPECT_EQ(text, QString("untouched"));
            EXPECT_EQ(name, QString("untouched"));
        }
        EXPECT_TRUE(request->GetBuiltInPreset(end - 1, &text, &name));
        request->Discard();
    }
}

} // namespace
