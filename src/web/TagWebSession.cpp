#include "web/TagWebSession.h"

#include "platform/http/HttpDownload.h"
#include "web/PicFinder.h"

#include <QUrl>

#include <cstring>

namespace TagFromWeb {

bool TagWebSession::DownloadPicture()
{
    m_picture = CSmartBuffer();
    const QUrl url(m_record.m_picUrl.trimmed());
    // Only web addresses: a record's text must not make us read local files.
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return false;
    CHttpDownload download;
    platform::http::HttpOptions options = download.options();
    options.maxBytes = WebFinder::CPicFinder::kMaxBytes;
    download.setOptions(options);
    if (download.Download(url.toString()) < uint32_t(WebFinder::CPicFinder::kMinBytes))
        return false;
    const QByteArray jpeg = WebFinder::pictureAsJpeg(download.body());
    if (jpeg.isEmpty())
        return false;
    CSmartBuffer picture(uint32_t(jpeg.size()));
    std::memcpy(picture.data(), jpeg.constData(), size_t(jpeg.size()));
    m_picture = picture;
    return true;
}

} // namespace TagFromWeb
