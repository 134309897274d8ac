/*
 * Joins refusal reasons: none gives an empty text, one gives itself, three give the first plus "2
 * more".
 */
#include "PictureRefusal.h"

namespace PictureRefusal {

QString text(const QStringList &reasons)
{
    if (reasons.size() <= 1)
        return reasons.value(0);
    return QStringLiteral("%1 (and %2 more files that cannot hold a picture)")
        .arg(reasons.first())
        .arg(reasons.size() - 1);
}

} // namespace PictureRefusal
