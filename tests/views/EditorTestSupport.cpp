/*
 * Copies fixtures into a temporary folder, registers each copy in the shared media-file registry
 * and reads its tags, and on destruction takes out of that registry every file whose path lies
 * under the folder.
 */
#include "EditorTestSupport.h"

#include "media/MediaFile.h"
#include "media/MediaFileMap.h"

#include <gtest/gtest.h>

EditorFiles::~EditorFiles()
{
    CMediaFileMap &map = CMediaFileMap::instance();
    map.forEach([&](CMediaFile *file) {
        if (file->GetFilePath().startsWith(dir.path()))
            map.RemoveFile(file);
    });
}

CMediaFile *EditorFiles::add(const QString &name, const QString &fixture)
{
    const QString path = dir.copyFixture(fixture, name);
    // A null result is recorded as a test failure and returns at once, so `files` holds only
    // objects that were registered.
    CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path);
    EXPECT_NE(file, nullptr) << qPrintable(path);
    if (!file)
        return nullptr;
    EXPECT_TRUE(file->ReadTags(true)) << qPrintable(path);
    files.push_back(file);
    return file;
}

CMediaFile *EditorFiles::reopen(const QString &path)
{
    CMediaFileMap &map = CMediaFileMap::instance();
    // Dropping the registered object first makes GetOrCreate build a new one; `created` confirms
    // this, and reuse fails the test.
    if (CMediaFile *old = map.Find(path))
        map.RemoveFile(old);
    bool created = false;
    CMediaFile *file = map.GetOrCreate(path, &created);
    EXPECT_TRUE(created) << "a registered object was reused for " << qPrintable(path);
    if (file) {
        EXPECT_TRUE(file->ReadTags(true)) << qPrintable(path);
    }
    return file;
}
