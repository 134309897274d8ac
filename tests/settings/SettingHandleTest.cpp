/*
 * Tests Setting<T>, the typed handle on one id of a CVarMap, and the map's get-or-create
 * accessors. A handle keeps a stored value only when its type matches and otherwise replaces it
 * with its default. Writes through the handle land in the stored variable, and a later save stores
 * the replacement's type.
 */
#include "TempDir.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <gtest/gtest.h>

using namespace Settings;

namespace {
RootPtr newRoot()
{
    return RootPtr(new CVarMap);
}
} // namespace

TEST(SettingHandle, InitKeepsAStoredValueOfItsTypeAndReplacesOtherTypes)
{
    struct Case {
        const char *name;
        int storedType; // 0: nothing stored
        uint8_t expected;
    };
    // Only a value stored as TypeUChar survives; the string "3" under the same id is not
    // converted, and the default 2 takes its place.
    const Case cases[] = {
        {"missing", 0, 2},
        {"stored with its own type", TypeUChar, 3},
        {"stored with another type", TypeString, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RootPtr root = newRoot();
        if (c.storedType == TypeUChar)
            *static_cast<uint8_t *>(root->SetVar(1012, TypeUChar)->GetValuePtr()) = 3;
        else if (c.storedType == TypeString)
            *static_cast<QString *>(root->SetVar(1012, TypeString)->GetValuePtr()) = "3";
        // Arguments are the id, the default and the root, and construction binds at once against
        // that root.
        Setting<uint8_t> caseMode(1012, 2, root);
        EXPECT_EQ(*caseMode, c.expected);
        EXPECT_EQ(root->GetVar(1012)->GetType(), TypeUChar); // the next save stores type 4
        *caseMode = 9; // writes go straight to the stored variable
        EXPECT_EQ(*static_cast<uint8_t *>(root->GetVar(1012)->GetValuePtr()), 9);
    }
}

TEST(SettingHandle, BindReportsCreationOnceAndSharesTheVariable)
{
    RootPtr root = newRoot();
    // Both handles are made unbound. Bind returns true only for the call that created the
    // variable, and both handles then share one value.
    Setting<bool> first(1018);
    Setting<bool> second(1018);
    EXPECT_TRUE(first.Bind(root));
    EXPECT_FALSE(second.Bind(root));
    *first = true;
    EXPECT_TRUE(*second);
}

TEST(SettingHandle, ValuePointerWritesNoDefault)
{
    RootPtr root = newRoot();
    *root->GetStringById(70005) = QStringLiteral("kept");
    Setting<QString> stored(70005);
    stored.Bind(root);
    EXPECT_EQ(*stored.value(), QStringLiteral("kept"));
    // Bound on first use against the process's settings, which hold no such id here.
    Setting<QString> missing(70099);
    EXPECT_EQ(*missing.value(), QString());
}

TEST(SettingHandle, GetOrCreateCreatesOnceAndKeepsItsPointer)
{
    RootPtr root = newRoot();
    bool created = false;
    // created reports whether this call made the entry; a second call with the same type returns
    // the same pointer and leaves created false.
    bool *value = root->GetBoolById(4242, &created);
    EXPECT_TRUE(created);
    *value = true;
    created = false;
    EXPECT_EQ(root->GetBoolById(4242, &created), value);
    EXPECT_FALSE(created);
    EXPECT_EQ(root->snapshot().size(), 1u);
    // Another type under the same id replaces it.
    root->GetRectById(4242, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(root->GetVar(4242)->GetType(), TypeRect);
}

TEST(SettingHandle, WrongTypedEntryIsStoredWithItsNewTypeAfterSaving)
{
    TempDir dir;
    const QString path = dir.path("Settings.dat");
    {
        CVarMap root;
        *static_cast<QString *>(root.SetVar(1012, TypeString)->GetValuePtr()) = "x";
        ASSERT_TRUE(SaveFile(root, path));
    }
    RootPtr root = newRoot();
    ASSERT_TRUE(LoadFile(*root, path));
    // Constructing the handle replaces the loaded string entry with a uchar of value 2, and that
    // is what the following save writes.
    Setting<uint8_t> caseMode(1012, 2, root);
    ASSERT_TRUE(SaveFile(*root, path));
    CVarMap again;
    ASSERT_TRUE(LoadFile(again, path));
    ASSERT_EQ(again.GetVar(1012)->GetType(), TypeUChar);
    EXPECT_EQ(*static_cast<uint8_t *>(again.GetVar(1012)->GetValuePtr()), 2);
}
