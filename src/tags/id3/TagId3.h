#pragma once

#include "tags/taglib/TagLibTag.h"

#include <utility>
#include <vector>

// The back-end of MPEG audio ("mp3", "mp2", "aac"): attributes live in the ID3v2 tag, with an
// APE tag (when the file has one) read for what the ID3v2 tag lacks and kept in step with it.
// A save writes ID3v2.3 and ID3v1, each filled from the other where it is empty; other tag
// kinds are stripped, except an APE tag the file already has. A tag that holds what ID3v2.3 would
// lose is saved as ID3v2.4 (Id3SaveVersion).
class CTag_Id3 final : public CTag_TagLib {
public:
    explicit CTag_Id3(TagOwner *owner);

    // Rows whose frames an ID3v2.3 save drops (Mood, Set Subtitle, Tagging Time, ...) are
    // refused rather than accepted and lost, unless the file's tag stays ID3v2.4, which keeps them.
    QString FieldRefusal(int row) const override;
    ValueRules valueRules() const override;
    bool SetField(int row, const QString &value) override;
    bool SetPicture(const CSmartBuffer &picture, const QString &mimeType) override;

protected:
    Tags tags(bool create) override;
    bool SaveFile() override;
    bool ReadTagInfo() override;
    Strip StripTags() override;
    // A stream without a Xing or VBRI frame: TagLib takes its first frame's rate for the whole.
    void audioFigures(int &kbps, int &seconds) override;
    // TagLib's MPEG file moves its tags' places along with what its save writes.
    bool stateFollowsSave() const override { return true; }
    bool parseReadsAsSaved() override;
    // The staged ID3v2 tag's frames that the edited rows are read from (Id3StagedFrames), which
    // must read in those rows, and in every row sharing a frame with them, as the save's parse.
    bool checkedOnStagedTag() override;

private:
    // Whether the frames the edits left alone read from the saved tag as from the tag read (its
    // version is the one read, or the whole tag was found to read the same in the other).
    bool versionReadsAsSaved(const TagLib::ID3v2::Tag &tag) const;

    int m_versionOnDisk = 0;      // of the file's ID3v2 tag as read or last saved; 0 without one
    bool m_keepsVersion4 = false; // the tag stays ID3v2.4 (Id3SaveVersion::keepsVersion4)
    // What was set in the parse since it was made or saved: the rows with their values, in order;
    // `m_otherEdits` for more than those rows can show (a picture, too many edits to replay).
    std::vector<std::pair<int, QString>> m_edits;
    bool m_otherEdits = false;
};
