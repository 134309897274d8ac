#pragma once

#include "tags/Tag.h"

#include <memory>

// The back-end of raw AAC streams ("aac", ADTS frames), which TagLib 1.13's MPEG class takes
// for MPEG audio without a single frame: the audio properties come through FFmpeg, the tag is
// an ID3v2 tag at the start of the file, read and written through TagLib's ID3v2 classes and
// saved as the MPEG back-end saves its own (Id3SaveVersion). No handle is held between
// operations; a save is refused, leaving the file untouched, when the file changed on disk since
// it was read or its tag claims more bytes than the file holds.
class CTag_Adts final : public CTag__ {
public:
    explicit CTag_Adts(TagOwner *owner);
    ~CTag_Adts() override;

    bool Open() override;
    bool Save() override;
    bool RemoveTag() override;
    void ReleaseFile() override;
    void OnRenamed(const QString &newPath) override;
    CSmartBuffer GetPicture() override;
    bool SetPicture(const CSmartBuffer &picture, const QString &mimeType) override;
    bool CanHoldPicture() const override { return true; }
    bool GetField(int row, QString &value) override;
    // Rows whose frames an ID3v2.3 tag cannot keep are refused rather than accepted and lost,
    // unless the file's tag stays ID3v2.4, which keeps them.
    QString FieldRefusal(int row) const override;
    ValueRules valueRules() const override;
    bool SetField(int row, const QString &value) override;
    void DropParsedFile() override;

private:
    bool ensureParsed();
    bool openFileObject();
    bool write(bool strip);
    void readTagInfo();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
