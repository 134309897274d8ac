#pragma once

#include "tags/Tag.h"

#include <QList>
#include <QPair>

#include <memory>

enum class ProbeFormat;

// The back-end of Shorten ("shn") and Matroska ("mka", "mkv", "webm") files, which TagLib 1.13
// has no class for: audio properties and tags as FFmpeg's libavformat reads them (for Shorten
// the length from the WAVE header the stream carries). Matroska tags are written by our own
// writer (MatroskaWriter) as simple tags that FFmpeg reads back under the names read here, and
// the picture as the file's cover attachment. Shorten has no tags to write: its saves and strips
// fail with their reason and the file stays as it is.
class CTag_Ffmpeg final : public CTag__ {
public:
    CTag_Ffmpeg(TagOwner *owner, ProbeFormat format);
    ~CTag_Ffmpeg() override;

    bool Open() override;
    bool Save() override;
    bool RemoveTag() override;
    // Say so when the file's cover is too large to show.
    QString GetInfoText() override;
    QString PictureNote() const override;
    CSmartBuffer GetPicture() override;
    bool SetPicture(const CSmartBuffer &picture, const QString &mimeType) override;
    bool CanHoldPicture() const override;
    // Matroska: rows without a place in its tags, and a track or a date of a shape they do not hold.
    QString FieldRefusal(int row) const override;
    ValueRules valueRules() const override;
    bool GetField(int row, QString &value) override;
    bool SetField(int row, const QString &value) override;
    void DropParsedFile() override;

    // The value of a row among tags as FFmpeg names them (its own names, and Matroska's and
    // Vorbis comments' as the files store them, compared without regard to case); "" for none.
    static QString valueForRow(const QList<QPair<QString, QString>> &tags, int row);

private:
    bool ensureParsed();
    bool ensurePicture();
    bool probe(bool copyProperties);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
