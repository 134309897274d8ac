// Text from the web: a page's bytes decoded by the charset its header and its <meta> name, then
// the entity decoding every looked-up value goes through. The first input byte chooses the
// Content-Type the page came with.
//
//   build-fuzz/fuzz/fuzz_html_text fuzz/corpus/html-text -max_total_time=600

#include "platform/http/WebText.h"
#include "web/WebText.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray kContentTypes[] = {
        QByteArray(),
        "text/html",
        "text/html; charset=utf-8",
        "text/html; charset=windows-1252",
        "text/html; charset=\"Shift_JIS\"",
        "text/plain; charset=utf-16le",
        "application/json; charset=utf-16",
        "text/html; charset=koi8-r; x=1",
    };
    if (size == 0)
        return 0;
    const QByteArray &contentType = kContentTypes[data[0] % std::size(kContentTypes)];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    platform::http::charsetOfContentType(bytes.left(200));
    const auto sniff = (data[0] & 0x80) ? platform::http::SniffMeta::Yes : platform::http::SniffMeta::No;
    QString text = platform::http::decodeWebText(bytes, contentType, sniff);
    TagFromWeb::DecodeHtmlText(text);
    QString copy = text;
    WebFinder::DecodeWebText(copy);
    TagFromWeb::CapitalizeWords(copy);
    WebFinder::CleanLyricsQuery(text);
    return 0;
}
