#include "CdInfoService.h"

#include "MainFrame.h"
#include "platform/threads/HandOff.h"
#include "web/CdLookup.h"

#include <QCoreApplication>
#include <QPointer>

namespace CdInfoService {

CdInfoLookup::LookupCd makeLookup(CMainFrame &frame, TagFromWeb::TagWebDbSourceList *sources)
{
    QPointer<CMainFrame> target(&frame);
    return [target, sources](const QString &drive) {
        TagFromWeb::CdLookupHooks hooks;
        hooks.sources = sources;
        hooks.apply = [target](const QString &root, const TagFromWeb::TagWebRecord &record,
                               const CSmartBuffer &picture) {
            // Queued, never blocking: the frame's close waits for this worker. Posted to the
            // application, which outlives the frame; the frame is looked at on the UI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), platform::handOff([target, root, record, picture] {
                    if (!target || !target->hooks().listedFiles)
                        return;
                    TagFromWeb::ApplyCdRecord(root, record, picture, target->hooks().listedFiles());
                }),
                Qt::QueuedConnection);
        };
        return TagFromWeb::LookupCd(drive, hooks);
    };
}

void request(CMainFrame &frame, const QString &drive)
{
    if (auto *lookup = frame.findChild<CdInfoLookup *>(QString(), Qt::FindDirectChildrenOnly))
        lookup->request(drive);
}

} // namespace CdInfoService
