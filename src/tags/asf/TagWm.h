#pragma once

#include "tags/Tag.h"

#include <memory>

// The back-end of Windows Media files ("wma", "wmv", "asf"): the header attributes named by the
// attribute table, over TagLib's ASF classes. The five fields of the Content Description object
// (Title, Author, Description, Copyright, Rating) go through their own accessors, every other
// name through the attribute list; attributes the format derives from the file itself (Duration,
// FileSize, Bitrate, ...) are refused. Like the TagLib back-ends it holds no file handle between
// operations and lets its parse go on DropParsedFile; a save is refused, leaving the file
// untouched, when the file changed on disk since it was read or its header claims more bytes
// than the file holds.
class CTag_WM final : public CTag__ {
public:
    explicit CTag_WM(TagOwner *owner);
    ~CTag_WM() override;

    bool Open() override;
    bool Save() override;
    bool RemoveTag() override;
    void ReleaseFile() override;
    void OnRenamed(const QString &newPath) override;
    QString GetInfoText() override;
    CSmartBuffer GetPicture() override;
    bool SetPicture(const CSmartBuffer &picture, const QString &mimeType) override;
    bool CanHoldPicture() const override { return true; }
    bool GetField(int row, QString &value) override;
    bool SetField(int row, const QString &value) override;
    void DropParsedFile() override;

    // Whether the format derives the attribute from the file, so that it cannot be set.
    static bool isReadOnlyAttribute(const QString &name);

private:
    bool ensureParsed();
    bool openFileObject(bool copyProperties);
    void readTagInfo();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
