#pragma once

#include "tags/Tag.h"

#include <memory>

// The back-end of MP4 files ("m4a", "m4v", "mp4", "m4b"): items of the "moov.udta.meta.ilst"
// list, the cover and the audio properties, over our own atom layer. The file is parsed into
// memory and closed at once; no handle is held between operations, and the parse itself is let
// go by DropParsedFile and made again on the next call. A save writes the "moov" atom back
// without moving the media data, in an order that keeps the file playable if it is cut short,
// and is refused, leaving the file untouched, when the file changed on disk since it was read or
// its atom sizes claim more than it holds.
class CTag_MP4 final : public CTag__ {
public:
    explicit CTag_MP4(TagOwner *owner);
    ~CTag_MP4() override;

    bool Open() override;
    bool Save() override;
    bool RemoveTag() override;
    void OnRenamed(const QString &newPath) override;
    QString GetInfoText() override;
    CSmartBuffer GetPicture() override;
    bool SetPicture(const CSmartBuffer &picture, const QString &mimeType) override;
    bool CanHoldPicture() const override { return true; }
    // Rows without an item of the tag, and number items given what is no number of theirs.
    QString FieldRefusal(int row) const override;
    ValueRules valueRules() const override;
    bool GetField(int row, QString &value) override;
    bool SetField(int row, const QString &value) override;
    void DropParsedFile() override;

private:
    QString path() const;
    bool ensureParsed();
    bool parse();
    void readTagInfo();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
