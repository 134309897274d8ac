// The Options dialog: every control against its setting, the case radios, the page keys, the
// folder action with a fake desktop, the home page's address rule, and the dialog's buttons.
#include "app/DlgOptions.h"
#include "app/OptionsValues.h"

#include "settings/VarMap.h"
#include "uikit/OptionsTab.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <variant>

using namespace Settings;

namespace {

// The desktop's folder action, the pickers and the messages, as the test scripts them.
struct FakeDesktop {
    bool registered = false;
    // When false, every register call fails and leaves registered unchanged.
    bool registerWorks = true;
    // Each add (true) or remove (false) request, in order.
    QList<bool> registerCalls;
    QStringList errors;
    // Left empty, the picker reports a cancel.
    QString pickedFolder;
    QString editedExpression;
    // When false, the editor returns false and leaves the text unchanged.
    bool editorAccepts = true;
    QString editorSaw;
    int helpOpened = 0;
    // The site address baseAddress returns; empty means no site is set.
    QString base;

    // Wires every hook to this object's fields. The lambdas capture this, so the desktop must
    // outlive any dialog using them; the fixture replaces m_desktop by assignment, which keeps the
    // captured address valid.
    OptionsServices services()
    {
        OptionsServices s;
        s.isBrowseWithRegistered = [this] { return registered; };
        s.registerBrowseWith = [this](bool add) {
            registerCalls << add;
            if (registerWorks)
                registered = add;
            return registerWorks;
        };
        s.showError = [this](QWidget *, const QString &text) { errors << text; };
        s.pickFolder = [this](QWidget *, const QString &) -> std::optional<QString> {
            if (pickedFolder.isEmpty())
                return std::nullopt;
            return pickedFolder;
        };
        s.expressionEditor = [this](int attribute, QString &text, int mode, QWidget *) {
            // The editor must be opened for attribute 8 and mode 0; any other values fail the
            // test.
            EXPECT_EQ(attribute, 8); // the file name
            EXPECT_EQ(mode, 0);
            editorSaw = text;
            if (editorAccepts)
                text = editedExpression;
            return editorAccepts;
        };
        s.baseAddress = [this] { return base; };
        s.openHelp = [this] { ++helpOpened; };
        return s;
    }
};

// Finds a control by the object name c<id>. A missing control is reported as a test failure and
// returned as null, so a caller that dereferences it should assert first.
template <class W> W *control(const QDialog &dialog, int id)
{
    W *widget = dialog.findChild<W *>(QStringLiteral("c%1").arg(id));
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
}

// The page the dialog shows, as its page list names it.
QString currentPageName(const CDlgOptions &dialog)
{
    // The page list is control 1008. With no list, or no current item, the name is empty.
    const auto *pages = control<QListWidget>(dialog, 1008);
    const QListWidgetItem *item = pages ? pages->currentItem() : nullptr;
    return item ? item->text() : QString();
}

// One control and its setting: a box, a text, or a count typed as digits.
struct Row {
    // The alternative the variant holds decides the widget: a bool is a check box, and a QString
    // or a count is a line edit. before is stored and must show in the control; after is typed in
    // and must be stored on OK.
    int control;
    uint32_t setting;
    std::variant<bool, QString, uint32_t> before, after;
};

// Pairs each control id with its setting id. Every before differs from its after, so a control
// that fails to show or to store its value is caught.
const Row kRows[] = {
    {1010, 1004, true, false},
    {1011, 1005, false, true},
    {1004, 1001, QStringLiteral("/music|/more music"), QStringLiteral("/elsewhere")},
    {1012, 1017, false, true},
    {1204, 1011, QStringLiteral("<artist> - <title>"), QStringLiteral("<track#2> <title>")},
    {1206, 1002, QStringLiteral("/moved"), QStringLiteral("/moved/here")},
    {1205, 1003, false, true},
    {1245, 1014, true, false},
    {1217, 1015, uint32_t(3), uint32_t(12)},
    {1218, 1016, QStringLiteral("txt, nfo"), QStringLiteral("jpg")},
    {1048, 1009, QStringLiteral("https://example.org/start"), QStringLiteral("http://example.net/")},
    {1250, 1018, false, true},
    {1280, 70008, QStringLiteral("https://maker.example/"), QStringLiteral("https://maker.example/new/")},
    {1281, 70010, QStringLiteral("http://127.0.0.1:5000/ws/2"), QStringLiteral("https://mb.example/ws/2")},
    {1282, 70012, QStringLiteral("https://caa.example"), QString()},
    {1283, 70011, QStringLiteral("https://lyrics.example"), QStringLiteral("http://localhost:3000")},
    {1284, 70014, QStringLiteral("me@example.org"), QStringLiteral("https://me.example/contact")},
    {1285, 70015, false, true},
    {1286, 70013, false, true},
};

class OptionsTest : public testing::Test {
protected:
    // Writes each row's before value with the type its variant holds. Settings 1006 and 1012 sit
    // outside the table because radio buttons show them.
    void storeBefore()
    {
        for (const Row &row : kRows) {
            if (const bool *b = std::get_if<bool>(&row.before))
                *m_root->GetById<bool>(row.setting) = *b;
            else if (const QString *s = std::get_if<QString>(&row.before))
                *m_root->GetById<QString>(row.setting) = *s;
            else
                *m_root->GetById<uint32_t>(row.setting) = std::get<uint32_t>(row.before);
        }
        *m_root->GetById<bool>(1006) = true; // 1234 "Always start in this folder"
        *m_root->GetById<uint8_t>(1012) = 3;
    }
    // With after false, this checks that nothing changed. With true, it checks every row's after
    // value, 1006 cleared by choosing radio 1235, and the case mode 1 set by radio 1021.
    void expectSettings(bool after)
    {
        for (const Row &row : kRows) {
            SCOPED_TRACE(testing::Message() << "setting " << row.setting);
            const auto &value = after ? row.after : row.before;
            if (const bool *b = std::get_if<bool>(&value))
                EXPECT_EQ(*m_root->GetById<bool>(row.setting), *b);
            else if (const QString *s = std::get_if<QString>(&value))
                EXPECT_EQ(*m_root->GetById<QString>(row.setting), *s);
            else
                EXPECT_EQ(*m_root->GetById<uint32_t>(row.setting), std::get<uint32_t>(value));
        }
        EXPECT_EQ(*m_root->GetById<bool>(1006), !after);
        EXPECT_EQ(*m_root->GetById<uint8_t>(1012), after ? 1 : 3);
    }
    // Checks that each control shows its setting, then changes it.
    void expectAndChangeControls(const QDialog &dialog)
    {
        for (const Row &row : kRows) {
            SCOPED_TRACE(testing::Message() << "control " << row.control);
            // Bool rows are check boxes. The others are line edits, where a count shows as its
            // decimal digits.
            if (const bool *b = std::get_if<bool>(&row.before)) {
                auto *box = control<QCheckBox>(dialog, row.control);
                ASSERT_TRUE(box);
                EXPECT_EQ(box->isChecked(), *b);
                box->setChecked(std::get<bool>(row.after));
            } else {
                auto *edit = control<QLineEdit>(dialog, row.control);
                ASSERT_TRUE(edit);
                const QString *s = std::get_if<QString>(&row.before);
                EXPECT_EQ(edit->text(), s ? *s : QString::number(std::get<uint32_t>(row.before)));
                const QString *a = std::get_if<QString>(&row.after);
                edit->setText(a ? *a : QString::number(std::get<uint32_t>(row.after)));
            }
        }
        // The stored 1006 true shows as radio 1234 checked. Switching to 1235 must clear it on OK.
        EXPECT_TRUE(control<QRadioButton>(dialog, 1234)->isChecked());
        EXPECT_FALSE(control<QRadioButton>(dialog, 1235)->isChecked());
        control<QRadioButton>(dialog, 1235)->setChecked(true);
        // The mode 3 stored earlier checks 1023; choosing 1021 must store 1 on OK.
        EXPECT_TRUE(control<QRadioButton>(dialog, 1023)->isChecked()); // UPPER CASE
        control<QRadioButton>(dialog, 1021)->setChecked(true);
    }

    RootPtr m_root{new CVarMap};
    FakeDesktop m_desktop;
};

} // namespace

TEST_F(OptionsTest, OkWritesEveryControlToItsSetting)
{
    storeBefore();
    CDlgOptions dialog(m_root, 0, nullptr, m_desktop.services());
    expectAndChangeControls(dialog);
    // Button 1 is OK: the dialog ends accepted and every setting holds its after value.
    control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    expectSettings(true);
    EXPECT_TRUE(m_desktop.errors.isEmpty());
}

// Button 2 is Cancel: every setting keeps its before value, and a changed shell box makes no
// register call.
TEST_F(OptionsTest, CancelWritesNothing)
{
    storeBefore();
    CDlgOptions dialog(m_root, 0, nullptr, m_desktop.services());
    expectAndChangeControls(dialog);
    // The desktop is not registered, so this box differs from it, and OK would have made a
    // register call.
    control<QCheckBox>(dialog, 1249)->setChecked(true);
    control<QPushButton>(dialog, 2)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    expectSettings(false);
    EXPECT_TRUE(m_desktop.registerCalls.isEmpty());
}

// Modes 1 to 4 check radios 1021 to 1024. Modes 0 and 7 check none, and accepting with no radio
// checked stores 4.
TEST_F(OptionsTest, CaseRadiosFollowTheModeAndNoneStoresSentenceCase)
{
    struct Case {
        uint8_t mode;
        int checked; // 0: none
        uint8_t stored;
    };
    const Case cases[] = {{1, 1021, 1}, {2, 1022, 2}, {3, 1023, 3}, {4, 1024, 4}, {0, 0, 4}, {7, 0, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        *m_root->GetById<uint8_t>(1012) = c.mode;
        CDlgOptions dialog(m_root, 0, nullptr, m_desktop.services());
        for (int id = 1021; id <= 1024; ++id)
            EXPECT_EQ(control<QRadioButton>(dialog, id)->isChecked(), id == c.checked) << id;
        dialog.accept();
        EXPECT_EQ(*m_root->GetById<uint8_t>(1012), c.stored);
    }
}

TEST_F(OptionsTest, AnEmptyCountStoresZero)
{
    *m_root->GetById<uint32_t>(1015) = 5;
    CDlgOptions dialog(m_root, 0, nullptr, m_desktop.services());
    auto *count = control<QLineEdit>(dialog, 1217);
    EXPECT_EQ(count->text(), QStringLiteral("5"));
    count->setText(QString());
    dialog.accept();
    EXPECT_EQ(*m_root->GetById<uint32_t>(1015), 0u);
    // Only digits can be typed.
    count->setText(QStringLiteral("-1"));
    // hasAcceptableInput is false for -1.
    EXPECT_FALSE(count->hasAcceptableInput());
}

// Keys 2, 5, 6 and 7 open named pages. Every other key here, including 9, falls back to General.
TEST_F(OptionsTest, PageKeysChooseThePage)
{
    const std::pair<int, const char *> cases[] = {{0, "General"}, {1, "General"},   {3, "General"},
                                                  {4, "General"}, {2, "Filenames"}, {5, "Tag From Web"},
                                                  {6, "Web"},     {7, "Shell"},     {9, "General"}};
    for (const auto &[key, page] : cases) {
        SCOPED_TRACE(key);
        CDlgOptions dialog(m_root, key, nullptr, m_desktop.services());
        EXPECT_EQ(currentPageName(dialog), QLatin1String(page));
    }
}

namespace {

// A Tag From Web page as the web layer would register it: it counts its stores.
class CountingTab : public OptionsTab {
public:
    // Counts Apply(true) calls through the caller's int, which must outlive the tab.
    explicit CountingTab(int *stores)
        : m_stores(stores)
    {
        setObjectName(QStringLiteral("tagFromWebPage"));
    }
    void Apply(bool store) override
    {
        if (store)
            ++*m_stores;
    }

private:
    int *m_stores;
};

} // namespace

// With a factory set, the Tag From Web page is the one the factory makes, at index 2. Reject
// stores nothing, while accept stores once even when another page is showing. Without a factory
// the page still exists, empty.
TEST_F(OptionsTest, TheTagFromWebPageComesFromItsLayerAndStoresOnlyOnOk)
{
    int stores = 0;
    // The factory is process-wide; it is reset below so later dialogs get the empty page.
    OptionsTab::setTagFromWebFactory([&stores](QWidget *) { return new CountingTab(&stores); });
    {
        CDlgOptions dialog(m_root, CDlgOptions::kTagFromWebKey, nullptr, m_desktop.services());
        EXPECT_NE(dialog.findChild<CountingTab *>(QStringLiteral("tagFromWebPage")), nullptr);
        EXPECT_EQ(dialog.page(2)->objectName(), QStringLiteral("tagFromWebPage"));
        dialog.reject();
        EXPECT_EQ(stores, 0);
    }
    {
        CDlgOptions dialog(m_root, 0, nullptr, m_desktop.services());
        dialog.accept();
        EXPECT_EQ(stores, 1);
    }
    OptionsTab::setTagFromWebFactory({});
    CDlgOptions dialog(m_root, CDlgOptions::kTagFromWebKey, nullptr, m_desktop.services());
    EXPECT_EQ(currentPageName(dialog), QStringLiteral("Tag From Web")); // an empty page
}

// The box starts at the desktop's state, and OK makes a register call only when the box differs. A
// failing call shows one error, but the other settings are still written and the dialog is
// accepted.
TEST_F(OptionsTest, TheShellBoxActsOnlyWhenItDiffersFromTheDesktop)
{
    struct Case {
        const char *name;
        bool registered, box, works;
        QList<bool> calls;
        int errors;
    };
    const Case cases[] = {
        {"unchanged, registered", true, true, true, {}, 0},
        {"unchanged, not registered", false, false, true, {}, 0},
        {"checked: added", false, true, true, {true}, 0},
        {"cleared: removed", true, false, true, {false}, 0},
        {"adding fails: said once, the rest written", false, true, false, {true}, 1},
        {"removing fails: said once", true, false, false, {false}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh desktop for each case, so calls and errors from earlier cases are not counted.
        m_desktop = FakeDesktop();
        m_desktop.registered = c.registered;
        m_desktop.registerWorks = c.works;
        *m_root->GetById<bool>(1018) = false;
        // Key 7 opens the Shell page.
        CDlgOptions dialog(m_root, 7, nullptr, m_desktop.services());
        EXPECT_EQ(control<QCheckBox>(dialog, 1249)->isChecked(), c.registered);
        control<QCheckBox>(dialog, 1249)->setChecked(c.box);
        control<QCheckBox>(dialog, 1250)->setChecked(true);
        dialog.accept();
        EXPECT_EQ(m_desktop.registerCalls, c.calls);
        EXPECT_EQ(m_desktop.errors.size(), c.errors);
        if (c.errors) {
            EXPECT_EQ(m_desktop.errors.first(), CDlgOptions::browseWithFailureText());
        }
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(*m_root->GetById<bool>(1018));
    }
}

// Only an empty address, or an http or https address in any letter case that has a host, is
// accepted. A refusal shows one error, keeps the dialog open and writes nothing.
TEST_F(OptionsTest, TheHomePageTakesWebAddressesOnly)
{
    struct Case {
        const char *text;
        bool accepted;
    };
    const Case cases[] = {
        {"ftp://x", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"example.org", false},
        {"https://", false},
        {"https://example.org/webtab", true},
        {"HTTP://Example.org", true},
        {"", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        m_desktop.errors.clear();
        *m_root->GetById<QString>(1009) = QStringLiteral("https://kept.example/");
        *m_root->GetById<bool>(1004) = true;
        CDlgOptions dialog(m_root, 0, nullptr, m_desktop.services());
        // Shown so isVisible can tell whether accept closed it.
        dialog.show();
        control<QLineEdit>(dialog, 1048)->setText(QLatin1String(c.text));
        control<QCheckBox>(dialog, 1010)->setChecked(false);
        dialog.accept();
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        EXPECT_EQ(m_desktop.errors.size(), c.accepted ? 0 : 1);
        // A refused address writes nothing at all; the dialog stays on the Web page.
        EXPECT_EQ(*m_root->GetById<QString>(1009),
                  c.accepted ? QLatin1String(c.text) : QStringLiteral("https://kept.example/"));
        EXPECT_EQ(*m_root->GetById<bool>(1004), !c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(currentPageName(dialog), QStringLiteral("Web"));
        }
    }
}

// Settings never stored show public defaults, and each reset button restores its edit's default. A
// refused service address blocks the whole OK, just as on the home page.
TEST_F(OptionsTest, ServiceAddressesTakeWebAddressesAndDefaultsArePublic)
{
    CDlgOptions dialog(m_root, 0, nullptr, m_desktop.services());
    EXPECT_EQ(control<QLineEdit>(dialog, 1281)->text(), QStringLiteral("https://musicbrainz.org/ws/2"))
        << "a setting never stored shows the public service";
    struct Reset {
        int edit;
        const char *address;
    };
    for (const Reset &r : {Reset{1281, "https://musicbrainz.org/ws/2"}, Reset{1282, "https://coverartarchive.org"},
                           Reset{1283, "https://lrclib.net"}}) {
        control<QLineEdit>(dialog, r.edit)->setText(QStringLiteral("http://mirror.example/"));
        // Each reset button's id is its edit's id plus 10.
        control<QPushButton>(dialog, r.edit + 10)->click();
        EXPECT_EQ(control<QLineEdit>(dialog, r.edit)->text(), QLatin1String(r.address));
    }
    *m_root->GetById<QString>(70011) = QStringLiteral("https://kept.example");
    control<QLineEdit>(dialog, 1283)->setText(QStringLiteral("file:///etc/passwd"));
    dialog.show();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(m_desktop.errors.size(), 1);
    EXPECT_EQ(*m_root->GetById<QString>(70011), QStringLiteral("https://kept.example")) << "nothing written";
    EXPECT_EQ(currentPageName(dialog), QStringLiteral("Web"));
}

TEST_F(OptionsTest, ButtonsFillTheirFields)
{
    *m_root->GetById<QString>(1011) = QStringLiteral("<title>");
    CDlgOptions dialog(m_root, 0, nullptr, m_desktop.services());
    auto *expression = control<QLineEdit>(dialog, 1204);

    m_desktop.editedExpression = QStringLiteral("<artist> - <title>");
    m_desktop.editorAccepts = false; // cancelled: unchanged
    // 1207 runs the expression editor on the current text; a cancel leaves the edit as it was.
    control<QPushButton>(dialog, 1207)->click();
    EXPECT_EQ(m_desktop.editorSaw, QStringLiteral("<title>"));
    EXPECT_EQ(expression->text(), QStringLiteral("<title>"));
    m_desktop.editorAccepts = true;
    control<QPushButton>(dialog, 1207)->click();
    EXPECT_EQ(expression->text(), QStringLiteral("<artist> - <title>"));

    control<QLineEdit>(dialog, 1004)->setText(QStringLiteral("/kept"));
    // 1013 fills the folder edit from the picker; a cancel keeps the text.
    control<QPushButton>(dialog, 1013)->click(); // picker cancelled
    EXPECT_EQ(control<QLineEdit>(dialog, 1004)->text(), QStringLiteral("/kept"));
    m_desktop.pickedFolder = QStringLiteral("/chosen folder");
    control<QPushButton>(dialog, 1013)->click();
    EXPECT_EQ(control<QLineEdit>(dialog, 1004)->text(), QStringLiteral("/chosen folder"));
    // With the picker still returning /chosen folder, 1208 fills 1206 with it.
    control<QPushButton>(dialog, 1208)->click();
    EXPECT_EQ(control<QLineEdit>(dialog, 1206)->text(), QStringLiteral("/chosen folder"));

    m_desktop.base = QStringLiteral("https://maker.example/plintor/");
    // 1253 builds the home page by appending webtab to the site address; with no site set it
    // clears the field.
    control<QPushButton>(dialog, 1253)->click();
    EXPECT_EQ(control<QLineEdit>(dialog, 1048)->text(),
              QStringLiteral("https://maker.example/plintor/webtab"));
    m_desktop.base.clear(); // no site set: no home page
    control<QPushButton>(dialog, 1253)->click();
    EXPECT_EQ(control<QLineEdit>(dialog, 1048)->text(), QString());

    // Button 3 opens help through the hook.
    control<QPushButton>(dialog, 3)->click();
    EXPECT_EQ(m_desktop.helpOpened, 1);
}

// caseModeFor maps radios 1021 to 1024 onto modes 1 to 4, and anything else to 4; caseRadioFor
// maps mode 0 to no radio. shellStep takes the box first and the desktop's state second: Add when
// only the box is set, Remove when only the desktop is.
TEST(OptionsRules, SmallRules)
{
    EXPECT_EQ(OptionsRules::caseModeFor(1021), 1);
    EXPECT_EQ(OptionsRules::caseModeFor(1024), 4);
    EXPECT_EQ(OptionsRules::caseModeFor(0), 4);
    EXPECT_EQ(OptionsRules::caseRadioFor(0), 0);
    EXPECT_EQ(OptionsRules::caseRadioFor(2), 1022);
    // Empty or non-digit text gives 0. 99999999999 is beyond 32 bits and gives UINT32_MAX rather
    // than a wrapped value.
    const std::pair<const char *, uint32_t> counts[] = {
        {"", 0}, {"0", 0}, {"17", 17}, {"x", 0}, {"99999999999", UINT32_MAX}};
    for (const auto &[text, value] : counts)
        EXPECT_EQ(OptionsRules::countFromText(QLatin1String(text)), value) << text;
    // A base without a trailing slash still gets one before webtab.
    EXPECT_EQ(OptionsRules::defaultHomePage(QStringLiteral("https://m.example")),
              QStringLiteral("https://m.example/webtab"));
    using OptionsRules::ShellStep;
    EXPECT_EQ(OptionsRules::shellStep(true, true), ShellStep::None);
    EXPECT_EQ(OptionsRules::shellStep(true, false), ShellStep::Add);
    EXPECT_EQ(OptionsRules::shellStep(false, true), ShellStep::Remove);
}
