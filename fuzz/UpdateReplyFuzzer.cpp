// libFuzzer driver for the maker site's replies: the update check's "#key:value" reply and the
// synchronisation's scrambled reply with its tag pairs (both come from the network).
#include "app/OnlineProtocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    OnlineProtocol::parseUpdateReply(QString::fromUtf8(bytes));
    OnlineProtocol::readSyncReply(bytes, OnlineProtocol::RequestKey{0x12, 0x34, 0x56, 0x78});
    return 0;
}
