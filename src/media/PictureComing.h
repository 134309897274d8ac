#pragma once

#include "MediaFile.h"

#include <utility>
#include <vector>

// The files a picture is being made for on a worker, from when the picture was taken until it is
// set on them or will not come: each is pinned and knows that one is coming (see
// CMediaFile::PictureExpected), so that a save asked for meanwhile is asked again once this goes.
// Let go of it after the picture's SetPicture calls, on the thread that made it.
class PictureComing {
public:
    explicit PictureComing(std::vector<CMediaFile *> files)
        : m_files(std::move(files))
    {
        for (CMediaFile *file : m_files) {
            file->Pin();
            file->PictureExpected();
        }
    }
    ~PictureComing()
    {
        for (CMediaFile *file : m_files) {
            file->PictureHandedOver();
            file->Unpin();
        }
    }
    PictureComing(const PictureComing &) = delete;
    PictureComing &operator=(const PictureComing &) = delete;

private:
    std::vector<CMediaFile *> m_files;
};
