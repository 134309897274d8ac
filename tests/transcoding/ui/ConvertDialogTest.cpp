/*
 * Tests the convert dialog CDlgConvertEncoder in its converter form (type 0) and its CD ripper
 * form (type 1), plus the free functions that rewrite output expressions. The dialog reads and
 * writes a text of key:value lines ended by CRLF. Given a QString at construction, it works in
 * preset mode, where OK only stores that text. Given none, it uses the converter and per-encoder
 * texts kept in a fresh settings map, and OK starts converting the selection. The fixture routes
 * message boxes and the selection through ConvertDialogServices, so tests can answer questions and
 * read what was shown; some tests add folder and expression-editor services on top.
 */
#include "FfmpegDecode.h"
#include "TempDir.h"

#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "presets/ParamExchange.h"
#include "settings/VarMap.h"
#include "transcoding/ConversionLog.h"
#include "transcoding/Converter.h"
#include "transcoding/CtrlOptionTree.h"
#include "transcoding/ui/ConvertDialogLogic.h"
#include "transcoding/ui/CtrlEncoderSettings.h"
#include "transcoding/ui/DlgConvertEncoder.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace Transcoding;
using Item = CCtrlOptionTree::COptionTreeItem;

namespace {

// Splits a dialog text into keys. Each non-empty CRLF line is cut at its first colon and the rest
// is kept whole, so "exp:DEF:<title>" gives exp -> "DEF:<title>". A repeated key keeps its last
// value and line order is lost, which lets texts be compared regardless of order.
std::map<QString, QString> keysOf(QString text)
{
    std::map<QString, QString> keys;
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        keys[line.section(QLatin1Char(':'), 0, 0)] = line.section(QLatin1Char(':'), 1);
    return keys;
}

// Returns "<absent>" for a missing key, so a key written with an empty value and a key not written
// at all stay distinguishable.
QString keyOf(const QString &text, const QString &key)
{
    const auto keys = keysOf(text);
    const auto it = keys.find(key);
    return it == keys.end() ? QStringLiteral("<absent>") : it->second;
}

// The dialog's controls, found by their names.
CDlgConvertEncoder::Controls controlsOf(const QWidget &dialog)
{
    CDlgConvertEncoder::Controls k;
    // findChild yields nullptr for a control the dialog does not create, which the ripper test
    // checks for replace and deleteOriginals.
    k.replace = dialog.findChild<QRadioButton *>(QStringLiteral("replace"));
    k.newFiles = dialog.findChild<QRadioButton *>(QStringLiteral("newFiles"));
    k.expression = dialog.findChild<QLineEdit *>(QStringLiteral("expression"));
    k.appendNumber = dialog.findChild<QCheckBox *>(QStringLiteral("appendNumber"));
    k.removeFromList = dialog.findChild<QCheckBox *>(QStringLiteral("removeFromList"));
    k.openNew = dialog.findChild<QCheckBox *>(QStringLiteral("openNew"));
    k.deleteOriginals = dialog.findChild<QCheckBox *>(QStringLiteral("deleteOriginals"));
    k.editor = dialog.findChild<QPushButton *>(QStringLiteral("editor"));
    k.browse = dialog.findChild<QPushButton *>(QStringLiteral("browse"));
    k.ok = dialog.findChild<QPushButton *>(QStringLiteral("ok"));
    k.presets = dialog.findChild<QLabel *>(QStringLiteral("presets"));
    k.tabs = dialog.findChild<CCtrlEncoderSettings *>(QStringLiteral("encoderTabs"));
    return k;
}

// The first shown or hidden row with the id.
Item *findItem(CCtrlOptionTree &tree, int id)
{
    Item *found = nullptr;
    // ApplyValues calls the lambda for each row; the !found guard keeps the first match, and
    // nullptr comes back when no row has the id.
    tree.ApplyValues(
        [id, &found](Item *item, bool, void *) {
            if (!found && item->id() == id)
                found = item;
        },
        false, nullptr);
    return found;
}

// What the dialog's text holds after OK in preset mode.
QString storedText(CDlgConvertEncoder &dialog, QString &target)
{
    // The text ends up in the QString the dialog was built with, so target must be that same
    // string; the result check catches an OK that the dialog refused.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    return target;
}

class ConvertDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets an empty settings map, so the remembered converter, ripper and encoder
        // texts all start empty.
        m_settings = Settings::RootPtr(new Settings::CVarMap);
        ConvertDialogServices services;
        // Message boxes are never shown: each text is recorded and m_answer is returned as the
        // button pressed.
        services.message = [this](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                  QMessageBox::StandardButtons) {
            m_messages.append(text);
            return m_answer;
        };
        // The files to convert come from m_selection, which tests fill with files opened through
        // open().
        services.selection = [this] { return m_selection; };
        SetConvertDialogServices(services);
    }
    void TearDown() override
    {
        // Running conversions are cancelled and waited for before the services are reset and the
        // opened files leave the map.
        CancelAndWaitForConversions();
        SetConvertDialogServices({});
        for (CMediaFile *file : m_files)
            CMediaFileMap::instance().RemoveFile(file);
    }
    CMediaFile *open(const QString &path)
    {
        // Only files the map actually returns are remembered for TearDown to remove.
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path);
        if (file)
            m_files.push_back(file);
        return file;
    }
    // Returns a reference into the settings map, so assigning to it stores a remembered text.
    QString &setting(uint32_t id) { return *m_settings->GetStringById(id); }

    Settings::RootPtr m_settings;
    QStringList m_messages;
    // Ok by default, so a question lets the action go on unless a test sets Cancel.
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
    QList<CMediaFile *> m_selection;
    std::vector<CMediaFile *> m_files;
    TempDir m_dir;
};

} // namespace

TEST(ConvertDialogBrowse, RewritesTheLocationPart)
{
    struct Case {
        const char *expression, *folder, *expected;
    };
    // Worked cases: a trailing separator on the folder is not doubled, an empty expression leaves
    // just the folder and a separator, and a folder's <, >, { and } are escaped with ~.
    const Case cases[] = {
        // Absolute: everything before the last separator goes, dynamic folders too.
        {"/music/<artist>/<title>", "/out", "/out/<title>"},
        {"C:\\Music\\<artist>\\<title>", "/out", "/out/<title>"},
        {"\\\\server\\share\\<title>", "/out/", "/out/<title>"},
        // DEF: in any case goes; relative text stays under the folder.
        {"DEF:<artist> - <title>", "/out", "/out/<artist> - <title>"},
        {"def:\\<artist>", "/out", "/out/<artist>"},
        {"<artist>\\<title>", "/out", "/out/<artist>\\<title>"},
        {"  \\/<title>", "/out", "/out/<title>"},
        {"", "/out", "/out/"},
        {"<title>", "/", "/<title>"},
        // A folder name is literal: its "<" and "{" never become elements.
        {"<title>", "/m/<x>{y}", "/m/~<x~>~{y~}/<title>"},
        // No folder chosen: nothing changes.
        {"Cnv. <fn>", "", "Cnv. <fn>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(RewriteExpressionLocation(QString::fromUtf8(c.expression), QString::fromUtf8(c.folder))
                      .toStdString(),
                  c.expected);
    }
}

TEST(ConvertDialogRipper, RelativeExpressionsGoUnderTheDefaultFolder)
{
    struct Case {
        const char *expression, *expected;
    };
    // A relative expression, the empty one included, gains DEF:; an existing def: in any case, a
    // root path or a drive path is kept.
    const Case cases[] = {
        {"<artist>\\<title>", "DEF:<artist>\\<title>"},
        {"", "DEF:"},
        {"def:<title>", "def:<title>"},
        {"/rips/<title>", "/rips/<title>"},
        {"D:\\Rips\\<title>", "D:\\Rips\\<title>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(RipperOutputExpression(QString::fromUtf8(c.expression)).toStdString(), c.expected);
    }
}

TEST_F(ConvertDialog, BrowseAndEditorButtonsChangeTheExpression)
{
    // folder and editorOk are captured by reference, so the test changes what each service answers
    // between clicks.
    QString folder = QStringLiteral("/srv/out");
    QString edited;
    bool editorOk = true;
    // Starts from the fixture's services, so messages and the selection stay routed to the
    // fixture.
    ConvertDialogServices services = GetConvertDialogServices();
    services.chooseFolder = [&folder](QWidget *) { return folder; };
    services.editExpression = [&](QWidget *, QString &text) {
        edited = text;
        text = QStringLiteral("<album>/<title>");
        return editorOk;
    };
    SetConvertDialogServices(services);
    QString target = QStringLiteral("exp:DEF:<artist> - <title>\r\n");
    // Type 1 with a target text: the ripper in preset mode, starting from a DEF: expression.
    CDlgConvertEncoder dialog(1, &target, nullptr, m_settings);
    QLineEdit *expression = controlsOf(dialog).expression;
    // Browse replaces the DEF: location with the chosen folder and keeps the rest of the
    // expression.
    controlsOf(dialog).browse->click();
    EXPECT_EQ(expression->text(), "/srv/out/<artist> - <title>");
    folder.clear(); // the folder dialog cancelled
    controlsOf(dialog).browse->click();
    EXPECT_EQ(expression->text(), "/srv/out/<artist> - <title>");
    editorOk = false; // the Expression Editor cancelled
    controlsOf(dialog).editor->click();
    // The editor is handed the current text; when it returns false, the text it changed is not
    // taken.
    EXPECT_EQ(edited, "/srv/out/<artist> - <title>");
    EXPECT_EQ(expression->text(), "/srv/out/<artist> - <title>");
    editorOk = true;
    controlsOf(dialog).editor->click();
    // Only an accepted edit replaces the whole expression.
    EXPECT_EQ(expression->text(), "<album>/<title>");
}

TEST_F(ConvertDialog, ConverterControlsFollowTheText)
{
    struct Case {
        const char *text;
        bool replace, open, remove, del, append;
        const char *expression;
        int tab;
    };
    // mov 1209 checks Replace and 1210 checks New files; opn, rfl and del drive the three boxes;
    // ovw:1 clears Append number; enc picks the tab (mp3 0, wma 1, wav 2). The empty text shows
    // the defaults in the first case.
    const Case cases[] = {
        {"", false, true, false, false, true, "Cnv. <fn>", 0},
        {"mov:1209\r\nopn:0\r\nrfl:1\r\ndel:1\r\novw:1\r\nexp:x <title>\r\nenc:wav\r\n", true, false, true,
         true, false, "x <title>", 2},
        {"mov:1210\r\nenc:wma\r\n", false, true, false, false, true, "Cnv. <fn>", 1},
        // A value that names no radio creates new files: nothing is replaced by accident.
        {"mov:7\r\n", false, true, false, false, true, "Cnv. <fn>", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString target = QString::fromUtf8(c.text);
        // A target text puts the converter in preset mode, so the OK button reads Save Settings.
        CDlgConvertEncoder dialog(0, &target, nullptr, m_settings);
        const auto &k = controlsOf(dialog);
        EXPECT_EQ(k.replace->isChecked(), c.replace);
        EXPECT_EQ(k.newFiles->isChecked(), !c.replace);
        EXPECT_EQ(k.openNew->isChecked(), c.open);
        EXPECT_EQ(k.removeFromList->isChecked(), c.remove);
        EXPECT_EQ(k.deleteOriginals->isChecked(), c.del);
        EXPECT_EQ(k.appendNumber->isChecked(), c.append);
        EXPECT_EQ(k.expression->text(), c.expression);
        EXPECT_EQ(k.tabs->currentType(), c.tab);
        EXPECT_EQ(k.ok->text(), "Save Settings");
        // Replacing the originals leaves nothing to name, number, delete, unlist or open.
        for (QWidget *w : {static_cast<QWidget *>(k.expression), static_cast<QWidget *>(k.appendNumber),
                           static_cast<QWidget *>(k.deleteOriginals),
                           static_cast<QWidget *>(k.removeFromList), static_cast<QWidget *>(k.openNew),
                           static_cast<QWidget *>(k.editor), static_cast<QWidget *>(k.browse)})
            EXPECT_EQ(w->isEnabled(), !c.replace);
    }
}

TEST_F(ConvertDialog, ConverterTextFollowsTheControls)
{
    QString target;
    CDlgConvertEncoder dialog(0, &target, nullptr, m_settings);
    const auto &k = controlsOf(dialog);
    k.replace->setChecked(true);
    k.openNew->setChecked(false);
    k.removeFromList->setChecked(true);
    k.deleteOriginals->setChecked(true);
    k.appendNumber->setChecked(false);
    k.expression->setText(QStringLiteral("<artist>/<title>"));
    CCtrlOptionTree *mp3 = k.tabs->tree(0);
    // Row 5 holds the mode and row 3 the bitrate; both changes are asserted to be taken.
    ASSERT_TRUE(mp3->UserSetValue(findItem(*mp3, 5), 47)); // CBR
    ASSERT_TRUE(mp3->UserSetValue(findItem(*mp3, 3), 192));
    const auto keys = keysOf(storedText(dialog, target));
    // An unchecked Append number is stored as ovw:1, and mode and bitr appear because they now
    // differ from their defaults.
    const std::map<QString, QString> expected = {
        {"mov", "1209"}, {"opn", "0"},   {"rfl", "1"},
        {"del", "1"},    {"ovw", "1"},   {"exp", "<artist>/<title>"},
        {"enc", "mp3"},  {"mode", "47"}, {"bitr", "192"},
    };
    EXPECT_EQ(keys, expected);
}

TEST_F(ConvertDialog, RipperKeepsWhatItDoesNotShow)
{
    QString target = QStringLiteral("mov:1209\r\nopn:0\r\nrfl:1\r\ndel:1\r\nenc:wav\r\nbits:16\r\n");
    // The ripper in preset mode keeps mov and del from its text even though it has no controls for
    // them.
    CDlgConvertEncoder dialog(1, &target, nullptr, m_settings);
    const auto &k = controlsOf(dialog);
    // The ripper's title begins with a space.
    EXPECT_EQ(dialog.windowTitle(), " CD Ripper");
    EXPECT_EQ(k.replace, nullptr);
    EXPECT_EQ(k.deleteOriginals, nullptr);
    // The ripper's default expression names the tracks under the default folder.
    EXPECT_TRUE(k.expression->text().startsWith("DEF:{<band|artist>\\}"))
        << k.expression->text().toStdString();
    EXPECT_EQ(k.tabs->currentType(), 2);
    // Row 2 of the WAV page holds bits, here the 16 from the text.
    EXPECT_EQ(findItem(*k.tabs->tree(2), 2)->value(), 16);
    k.appendNumber->setChecked(false);
    k.expression->setText(QStringLiteral("<title>"));
    const QString text = storedText(dialog, target);
    EXPECT_EQ(keyOf(text, "mov"), "1209");
    EXPECT_EQ(keyOf(text, "opn"), "0");
    EXPECT_EQ(keyOf(text, "rfl"), "1");
    EXPECT_EQ(keyOf(text, "del"), "1");
    EXPECT_EQ(keyOf(text, "ovw"), "1");
    EXPECT_EQ(keyOf(text, "exp"), "<title>");
    EXPECT_EQ(keyOf(text, "bits"), "16");
}

TEST_F(ConvertDialog, HiddenRowsKeepTheirValues)
{
    // CBR's bitrate and the custom filter widths are hidden under VBR and automatic filters.
    QString target = QStringLiteral("enc:mp3\r\nbitr:192\r\nlpwd:300\r\nfreef:1\r\n");
    CDlgConvertEncoder dialog(0, &target, nullptr, m_settings);
    const QString text = storedText(dialog, target);
    EXPECT_EQ(keyOf(text, "bitr"), "192");
    EXPECT_EQ(keyOf(text, "lpwd"), "300");
    EXPECT_EQ(keyOf(text, "freef"), "1"); // a key without a row
    // Nothing else differs from its default: no hidden row was written as 0.
    EXPECT_EQ(keyOf(text, "tempr"), "<absent>");
    EXPECT_EQ(keyOf(text, "hpwd"), "<absent>");
    // Exactly enc, bitr, lpwd and freef: the text that came in and nothing more.
    EXPECT_EQ(keysOf(text).size(), 4u) << text.toStdString();
}

TEST_F(ConvertDialog, FirstTabSwitchShowsTheEncodersLastText)
{
    // kEncoderTextSetting + type is the remembered text of each encoder; + 2 is WAV's.
    setting(kEncoderTextSetting + 2) = QStringLiteral("enc:wav\r\nbits:8\r\n");
    struct Case {
        const char *text;
        int expectedBits; // the empty text shows the defaults, as the other pages start over
    };
    // With an mp3 text, opening the WAV tab loads the remembered bits:8; with the empty text it
    // shows the defaults instead.
    for (const Case &c : {Case{"enc:mp3\r\n", 8}, Case{"", 0}}) {
        SCOPED_TRACE(c.text);
        QString target = QString::fromUtf8(c.text);
        CDlgConvertEncoder dialog(0, &target, nullptr, m_settings);
        CCtrlEncoderSettings *tabs = controlsOf(dialog).tabs;
        tabs->setCurrentIndex(2);
        EXPECT_EQ(findItem(*tabs->tree(2), 2)->value(), c.expectedBits);
        EXPECT_EQ(tabs->tree(2)->infoTitle(), "Wav Encoder");
        // The stored text follows the current tab, so it now names wav.
        EXPECT_EQ(keyOf(storedText(dialog, target), "enc"), "wav");
    }
}

TEST_F(ConvertDialog, CancelKeepsTheEncoderTexts)
{
    // One remembered text for each encoder type: mp3 0, wma 1, wav 2.
    const QString saved[3] = {"enc:mp3\r\nbitr:96\r\n", "enc:wma\r\n", "enc:wav\r\nbits:8\r\n"};
    for (uint32_t type = 0; type < 3; ++type)
        setting(kEncoderTextSetting + type) = saved[type];
    {
        // The converter's last text is empty: a first run.
        CDlgConvertEncoder dialog(0, nullptr, nullptr, m_settings);
        dialog.reject();
    }
    for (uint32_t type = 0; type < 3; ++type)
        EXPECT_EQ(setting(kEncoderTextSetting + type), saved[type]);
    // Cancel stores no converter text either.
    EXPECT_EQ(setting(kConverterTextSetting), "");
    {
        // OK on the empty text empties them.
        QString target;
        CDlgConvertEncoder dialog(0, &target, nullptr, m_settings);
        // Accepting an empty preset text clears each encoder's remembered text.
        dialog.accept();
    }
    for (uint32_t type = 0; type < 3; ++type)
        EXPECT_EQ(setting(kEncoderTextSetting + type), "");
}

TEST_F(ConvertDialog, RefusedRequestKeepsTheDialogOpen)
{
    // mov:1209 means Replace, so OK first asks the replace question.
    setting(kConverterTextSetting) = QStringLiteral("mov:1209\r\n");
    struct Case {
        const char *name;
        QMessageBox::StandardButton answer;
        QStringList messages;
    };
    const QString replace = QStringLiteral(
        "This setting will replace the original files if encoding is successful. Are you sure?");
    const Case cases[] = {
        {"question answered Cancel", QMessageBox::Cancel, {replace}},
        {"no files", QMessageBox::Ok, {replace, QStringLiteral("No files to encode")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        m_answer = c.answer;
        // With no target, OK tries to convert the selection, which is empty here.
        CDlgConvertEncoder dialog(0, nullptr, nullptr, m_settings);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(m_messages, c.messages);
        // A refused OK stores nothing and starts no conversion.
        EXPECT_EQ(setting(kConverterTextSetting), "mov:1209\r\n");
        EXPECT_EQ(setting(kEncoderTextSetting), "");
        EXPECT_FALSE(IsConverting());
    }
}

TEST_F(ConvertDialog, RipperWithoutAudioCdDoesNotOpen)
{
    // The selection holds a plain WAV file, not a CD track.
    m_selection = {open(m_dir.copyFixture("tone.wav", "a.wav"))};
    CDlgConvertEncoder dialog(1, nullptr, nullptr, m_settings);
    // exec returns Rejected at once, after the no-CD message.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(m_messages, QStringList{"Couldn't detect an Audio CD"});
    // OK with such a selection finds nothing to rip, and the dialog stays.
    m_messages.clear();
    // OK can still be pressed on this dialog; the ripper then finds no CD tracks in the selection.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_messages, QStringList{"No files to encode"});
    EXPECT_EQ(setting(kRipperTextSetting), "");
    // The ripper takes only CD tracks from a selection.
    EXPECT_TRUE(FilesToConvert(m_selection, true).empty());
    EXPECT_EQ(FilesToConvert(m_selection, false).size(), 1u);
}

TEST_F(ConvertDialog, OkConvertsTheSelectionToMp3)
{
    const QString wav = m_dir.copyFixture("long.wav", "in/a.wav");
    CMediaFile *file = open(wav);
    ASSERT_NE(file, nullptr);
    m_selection = {file};
    // The remembered text says wav, but the MP3 tab is made current before OK, so the output is
    // MP3.
    setting(kConverterTextSetting) = QStringLiteral("exp:Cnv. <fn>\r\nenc:wav\r\n");
    CDlgConvertEncoder dialog(0, nullptr, nullptr, m_settings);
    const auto &k = controlsOf(dialog);
    k.tabs->setCurrentIndex(0);
    CCtrlOptionTree *mp3 = k.tabs->tree(0);
    ASSERT_TRUE(mp3->UserSetValue(findItem(*mp3, 5), 47));
    // CBR at 64 kbit/s: mode 47 in row 5 and 64 in row 3.
    ASSERT_TRUE(mp3->UserSetValue(findItem(*mp3, 3), 64));
    GetProgressLog().takeNewText(); // the text of earlier runs goes
    // Without a target, OK stores the text and starts converting m_selection; WaitForConversions
    // blocks until that ends.
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << m_messages.join('\n').toStdString();
    WaitForConversions();
    // The relative expression puts the output beside the source in in/, with <fn> giving the
    // source name a.
    const QString made = m_dir.path("in/Cnv. a.mp3");
    EXPECT_EQ(GetProgressLog().takeNewText().toStdString(),
              ("* Preparing to encode 1 file \r\n" + made +
               "\r\n\tSuccessfully created.\r\n\r\n* 1 file created successffully, 0 failed.\r\n\r\n")
                  .toStdString());
    ASSERT_TRUE(QFileInfo::exists(made));
    const DecodedAudio source = decodeAudio(wav), result = decodeAudio(made);
    ASSERT_TRUE(source.ok) << source.error.toStdString();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // The decoder may count the encoder's delay and padding in: at most a few frames more.
    EXPECT_GE(result.samples, source.samples - 1152);
    EXPECT_LE(result.samples, source.samples + 3 * 1152);
    // The text is remembered for the converter and for the MP3 encoder, not for the others.
    const QString text = setting(kConverterTextSetting);
    EXPECT_EQ(keyOf(text, "enc"), "mp3");
    EXPECT_EQ(keyOf(text, "bitr"), "64");
    // kEncoderTextSetting + 0 is the MP3 text and now equals the converter text; WAV's text stays
    // empty from the fresh map.
    EXPECT_EQ(setting(kEncoderTextSetting), text);
    EXPECT_EQ(setting(kEncoderTextSetting + 2), "");
}

TEST_F(ConvertDialog, PresetEditorGetsTheTextBack)
{
    struct Case {
        const char *name;
        bool save;
        const char *expected;
    };
    const Case cases[] = {
        {"Save Settings", true, "exp:<title>\r\novw:1\r\nenc:wav\r\n"},
        {"Cancel", false, "enc:wav\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString text = QStringLiteral("enc:wav\r\n");
        QString shownOk;
        // Made as the preset editor's Edit makes it: bound to the preset's text.
        CDlgConvertEncoder editor(1, &text, nullptr, m_settings);
        // Runs once exec has started its event loop: it finds the dialog as the active modal
        // widget, edits it and closes it.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<CDlgConvertEncoder *>(QApplication::activeModalWidget());
            ASSERT_EQ(dialog, &editor);
            shownOk = controlsOf(*dialog).ok->text();
            controlsOf(*dialog).expression->setText(QStringLiteral("<title>"));
            controlsOf(*dialog).appendNumber->setChecked(false);
            c.save ? dialog->accept() : dialog->reject();
        });
        // exec's result tells whether Save or Cancel closed the dialog.
        EXPECT_EQ(editor.exec() == QDialog::Accepted, c.save);
        EXPECT_EQ(shownOk, "Save Settings");
        // The texts are compared as key maps, so line order does not matter.
        EXPECT_EQ(keysOf(text), keysOf(QString::fromUtf8(c.expected)));
    }
}

TEST_F(ConvertDialog, PagesBelongToOneDialog)
{
    // A preset edited from inside an open converter dialog has pages of its own.
    QString outerText = QStringLiteral("enc:mp3\r\nmode:47\r\nbitr:128\r\n");
    QString innerText = QStringLiteral("enc:mp3\r\nmode:47\r\nbitr:320\r\n");
    CDlgConvertEncoder outer(0, &outerText, nullptr, m_settings);
    {
        CDlgConvertEncoder inner(0, &innerText, nullptr, m_settings);
        // Each dialog builds its own option trees, so the inner dialog's MP3 page is not the outer
        // dialog's.
        EXPECT_NE(controlsOf(inner).tabs->tree(0), controlsOf(outer).tabs->tree(0));
        CCtrlOptionTree *tree = controlsOf(inner).tabs->tree(0);
        ASSERT_TRUE(tree->UserSetValue(findItem(*tree, 3), 256));
        inner.accept();
    }
    // The inner OK writes only to innerText.
    EXPECT_EQ(keyOf(innerText, "bitr"), "256");
    EXPECT_EQ(findItem(*controlsOf(outer).tabs->tree(0), 3)->value(), 128);
    // The outer page still shows 128, and a row at its default value is not written, so bitr is
    // absent.
    EXPECT_EQ(keyOf(storedText(outer, outerText), "bitr"), "<absent>"); // 128 is the default
}
