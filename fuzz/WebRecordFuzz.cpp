// The record text a lookup script answers (a downloaded script decides every byte of it).
//
//   build-fuzz/fuzz/fuzz_web_record fuzz/corpus/web-record -max_total_time=600

#include "web/TagWebRecord.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    TagFromWeb::TagWebRecord record;
    record.m_total = int(size % 3) - 1;
    // The program's separator and another one, since only another one rewrites the artists.
    TagFromWeb::ParseRecordText(text, 1, record, QStringLiteral("; "));
    TagFromWeb::ParseRecordText(text, 2, record, QStringLiteral(" / "));
    return 0;
}
