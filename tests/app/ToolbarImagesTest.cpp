#include "app/ToolbarImages.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QImage imageOf(const QIcon &icon, int size, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(size, size), mode).toImage();
}

// The pictures are drawn when a size is first asked for. Asked for sizes between the drawn ones
// and for the disabled look first, an icon answers as one holding all its sizes from the start.
TEST(ToolbarImages, DrawnOnDemandAsAnIconWithAllSizes)
{
    const QIcon drawn = ToolbarImages::icon(5);
    ASSERT_FALSE(drawn.isNull());
    struct Request {
        int size;
        QIcon::Mode mode;
    };
    const Request requests[] = {{20, QIcon::Normal}, {20, QIcon::Disabled}, {40, QIcon::Normal},
                                {100, QIcon::Normal}, {12, QIcon::Selected}, {64, QIcon::Active}};
    std::vector<QImage> first;
    for (const Request &r : requests)
        first.push_back(imageOf(drawn, r.size, r.mode));

    QIcon whole; // every size drawn up front
    for (int size : {16, 24, 32, 48, 64}) {
        const QImage exact = imageOf(ToolbarImages::icon(5), size);
        ASSERT_EQ(exact.size(), QSize(size, size));
        whole.addPixmap(QPixmap::fromImage(exact));
    }
    EXPECT_EQ(whole.availableSizes(), ToolbarImages::icon(5).availableSizes());
    for (size_t i = 0; i < std::size(requests); ++i) {
        SCOPED_TRACE(requests[i].size);
        EXPECT_EQ(first[i], imageOf(whole, requests[i].size, requests[i].mode));
    }
    // Different pictures stay different, and the busy icon draws too.
    EXPECT_NE(imageOf(ToolbarImages::icon(1), 24), imageOf(ToolbarImages::icon(2), 24));
    EXPECT_EQ(imageOf(ToolbarImages::busyIcon(), 16).size(), QSize(16, 16));
    EXPECT_TRUE(ToolbarImages::icon(-1).isNull());
}

} // namespace
