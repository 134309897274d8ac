#include "web/PicFinder.h"

#include "platform/browser/JavascriptMachine.h"
#include "platform/http/HttpDownload.h"
#include "platform/threads/Sync.h"
#include "web/BuiltInScripts.h"
#include "web/TagWebDb.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <memory>

namespace WebFinder {

namespace {

// The picture script's code for a service that did not answer at all.
constexpr int kUnreachableCode = -102;

// The calling thread's picture machine.
thread_local TagFromWeb::ThreadMachine t_picture;

// Enough for a 10000 x 10000 picture's decoding; a larger declared size is refused before that.
constexpr int kAllocationLimitMb = 400;

QString trimmedOf(const QString &text, const QString &chars)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && chars.contains(text[start]))
        ++start;
    while (end > start && chars.contains(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

void setPicture(SearchQuery &search, const CSmartBuffer &picture)
{
    // Media files copy the picture under the process-wide lock; it changes under it too.
    CMutexLock lock(platform::processLock());
    search.m_picture = picture;
}

} // namespace

QByteArray pictureAsJpeg(const QByteArray &bytes)
{
    if (bytes.size() < CPicFinder::kMinBytes || bytes.size() > CPicFinder::kMaxBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMb);
    const QSize declared = reader.size();
    // A header may declare any size: refuse what no cover is before anything is allocated.
    if (declared.isValid() &&
        (declared.width() > CPicFinder::kMaxSide || declared.height() > CPicFinder::kMaxSide))
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    if (image.width() < CPicFinder::kMinSide || image.height() < CPicFinder::kMinSide ||
        image.width() > CPicFinder::kMaxSide || image.height() > CPicFinder::kMaxSide)
        return {};
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "JPG", 90))
        return {};
    return jpeg;
}

CPicFinder::CPicFinder() = default;
CPicFinder::~CPicFinder()
{
    if (t_picture.owner == this)
        t_picture = {};
}

void CPicFinder::ClearQueries()
{
    std::lock_guard lock(m_lock);
    m_queries.clear();
}

bool CPicFinder::setUpMachine(CJavascriptMachine &machine, const QString &script)
{
    if (!machine.LoadScript(script))
        return false;
    // The services want to know who asks, as the lookups' machines tell them.
    TagFromWeb::takeAgents(machine);
    return true;
}

bool CPicFinder::GetPicUrls(SearchQuery &search)
{
    // Made from the settings at each search: a service address changed in Options is asked at once.
    const QString script =
        BuiltInScripts::picturePrologue(BuiltInScripts::pictureServiceUrl()) + TagFromWeb::GetBuiltInScript();
    CJavascriptMachine *machine = &t_picture.of(this, script);
    // A new machine's set-up and the lookup wait as one.
    const CJavascriptMachine::LookupTime lookupTime(*machine);
    if (t_picture.needsSetUp()) {
        m_ready = setUpMachine(*machine, script);
        // An engine that did not start is tried again at the next lookup.
        if (!m_ready && machine->engineDidNotStart()) {
            t_picture.setUp = false;
            m_ready = true;
            return false;
        }
    }
    if (!m_ready)
        return false;
    QStringList lines = search.m_query.split(u'\n');
    while (lines.size() < 3)
        lines.append(QString());
    const QString call = QStringLiteral(" GetPicUrls(%1, %2, %3); ")
                             .arg(MakeScriptStringLiteral(lines[0]), MakeScriptStringLiteral(lines[1]),
                                  MakeScriptStringLiteral(lines[2]));
    QString answer;
    const int code = machine->Eval(call, &answer);
    search.m_urlsMayBeLocal = machine->scriptReach() == platform::http::Reach::LocalToo;
    // Nothing pauses after a service that did not answer: the next search asks again.
    search.m_serviceUnreachable = code == kUnreachableCode;
    answer = answer.trimmed();
    if (code <= 0 || answer.size() <= 2 || !answer.startsWith(u'{') || !answer.endsWith(u'}'))
        return false;
    answer = trimmedOf(answer, QStringLiteral("{}\n\t "));
    for (const QString &raw : answer.split(u'\n')) {
        const QString line = raw.trimmed();
        const qsizetype colon = line.indexOf(u':');
        if (colon < 1) // no name before the address
            continue;
        const QString url = trimmedOf(line.mid(colon + 1), QStringLiteral("\"\t\r\n ,"));
        if (!url.isEmpty())
            search.m_urls.append(url);
    }
    return !search.m_urls.isEmpty();
}

bool CPicFinder::GetPicture(const QString &url, CSmartBuffer &picture, platform::http::Reach reach)
{
    if (url.isEmpty())
        return false;
    std::lock_guard lock(m_lock);
    for (const StringBufferPair &entry : m_pictures) {
        if (entry.url == url && entry.reach == reach) {
            picture = entry.picture;
            return !picture.isEmpty();
        }
    }
    if (m_pictures.size() >= size_t(kMaxPictures))
        m_pictures.pop_back();
    m_pictures.push_front({url, CSmartBuffer(), reach});

    CHttpDownload download(BuiltInScripts::userAgent());
    platform::http::HttpOptions options = download.options();
    options.maxBytes = kMaxBytes;
    options.reach = reach;
    download.setOptions(options);
    if (download.Download(url) < uint32_t(kMinBytes))
        return false;
    const QByteArray jpeg = pictureAsJpeg(download.body());
    if (jpeg.isEmpty())
        return false;
    CSmartBuffer stored(uint32_t(jpeg.size()));
    memcpy(stored.data(), jpeg.constData(), size_t(jpeg.size()));
    m_pictures.front().picture = stored;
    picture = stored;
    return true;
}

QueryPtr CPicFinder::FindPictures(QString query, int step)
{
    if (g_bWebServicesDown)
        return QueryPtr(new SearchQuery);
    query = query.trimmed().toLower();
    std::lock_guard lock(m_lock);
    QueryPtr search;
    const auto known = m_queries.constFind(query);
    if (known != m_queries.constEnd()) {
        search = *known;
        if (search->m_urls.isEmpty() || step == 0)
            return search;
        const auto count = int(search->m_urls.size());
        search->m_index = ((search->m_index + step) % count + count) % count;
    } else {
        search = QueryPtr(new SearchQuery);
        if (query.isEmpty())
            return search;
        m_queries.insert(query, search);
        search->m_query = query;
        if (!GetPicUrls(*search)) {
            if (search->m_serviceUnreachable)
                m_queries.remove(query); // asked again once the service is back
            return search;
        }
    }
    setPicture(*search, CSmartBuffer());
    for (auto tries = search->m_urls.size(); tries > 0; --tries) {
        CSmartBuffer picture;
        const platform::http::Reach reach =
            search->m_urlsMayBeLocal ? platform::http::Reach::LocalToo : platform::http::Reach::PublicOnly;
        if (GetPicture(search->m_urls[search->m_index], picture, reach)) {
            setPicture(*search, picture);
            return search;
        }
        search->m_urls.removeAt(search->m_index);
        const auto count = int(search->m_urls.size());
        if (count == 0)
            return search;
        search->m_index = step < 0 ? (search->m_index + count - 1) % count : search->m_index % count;
    }
    return search;
}

} // namespace WebFinder
