/*
 * Builds the About dialog. drawLogo paints the logo into an image, which the constructor registers
 * as the page's "about.png" resource before setting the HTML from pageHtml, so the img tag finds
 * it. pageHtml joins the credits table into links and fills them, with versionLine, into a fixed
 * page. The constructor puts that page above a right-aligned close button.
 */
#include "AboutDialog.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kLogoWidth = 377;
constexpr int kLogoHeight = 359;

// The logo: a sound wave running across a record's grooves, in the page's blues.
QImage drawLogo()
{
    // Premultiplied ARGB suits repeated QPainter drawing. The fill uses the same colour as the
    // page's body background, so the image shows no edge.
    QImage image(kLogoWidth, kLogoHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x3f, 0x4d, 0x61));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(120, 130);
    // The radius drops by 9 from 110 while above 20: ten rings, 110, 101, … down to 29, around a
    // solid centre of radius 18.
    for (int r = 110; r > 20; r -= 9) {
        p.setPen(QPen(QColor(0x52, 0x63, 0x7c), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, r, r);
    }
    p.setBrush(QColor(0x33, 0x66, 0xff));
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, 18, 18);
    QPainterPath wave;
    wave.moveTo(0, 250);
    // With a step of 4 the last point is x = 376, inside the 377-pixel width.
    for (int x = 0; x <= kLogoWidth; x += 4) {
        const double phase = x / 23.0;
        // The sine is damped by its distance from x = 190, so the wave peaks mid-image: the
        // envelope is 1 at x = 190 and exp(-190/150) ≈ 0.28 at x = 0, about 11 pixels there
        // against 38. The height is subtracted because y grows downwards.
        const double height = 38.0 * std::sin(phase) * std::exp(-std::abs(x - 190) / 150.0);
        wave.lineTo(x, 250 - height);
    }
    // The gradient runs across the full width, translucent at both ends and solid in the middle,
    // so the wave fades towards the edges.
    QLinearGradient gradient(0, 0, kLogoWidth, 0);
    gradient.setColorAt(0, QColor(0x33, 0x66, 0xff, 60));
    gradient.setColorAt(0.5, QColor(0x66, 0x99, 0xff));
    gradient.setColorAt(1, QColor(0x33, 0x66, 0xff, 60));
    p.setPen(QPen(QBrush(gradient), 4));
    p.drawPath(wave);
    return image;
}

struct Credit {
    const char *name;
    const char *url;
    const char *licence;
};

constexpr Credit kCredits[] = {
    {"Qt", "https://www.qt.io/", "LGPL 3"},
    {"TagLib", "https://taglib.org/", "LGPL 2.1 / MPL 1.1"},
    {"LAME", "https://lame.sourceforge.io/", "LGPL 2"},
    {"FFmpeg", "https://ffmpeg.org/", "LGPL 2.1"},
    {"GStreamer", "https://gstreamer.freedesktop.org/", "LGPL 2.1"},
    {"libcurl", "https://curl.se/", "curl licence"},
    {"zlib", "https://zlib.net/", "zlib licence"},
    {"libcdio", "https://www.gnu.org/software/libcdio/", "GPL 3"},
    {"libdiscid", "https://musicbrainz.org/doc/libdiscid", "LGPL 2.1"},
    {"Duktape", "https://duktape.org/", "MIT"},
    {"gumbo", "https://github.com/google/gumbo-parser", "Apache 2.0"},
};

} // namespace

QString CAbout::versionLine()
{
    return QStringLiteral("Plintor 2.3.001<br><span style=\"font-size:8pt; font-weight:normal;\">Copyright &copy; "
                          "Brasswick. All rights reserved.</span>");
}

QString CAbout::pageHtml()
{
    QString libs;
    for (const Credit &credit : kCredits) {
        // A separator goes before every credit but the first, so the list neither starts nor ends
        // with a comma.
        if (!libs.isEmpty())
            libs += QStringLiteral(", ");
        libs += QStringLiteral("<a href=\"%1\">%2</a> (%3)")
                    .arg(QLatin1String(credit.url), QLatin1String(credit.name), QLatin1String(credit.licence));
    }
    // The img tag shows the logo at about half its 377 by 359 size. Both arguments of arg are
    // substituted in one pass, so a percent sign in the version line is not read as a placeholder.
    return QStringLiteral(
               "<html><head><title>Plintor</title></head>"
               "<body style=\"background-color:#3f4d61; color:#cccccc; font-size:8pt;\">"
               "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">"
               "<tr><td width=\"190\"><img id=\"logo\" src=\"about.png\" width=\"188\" height=\"179\"/></td>"
               "<td align=\"right\" valign=\"top\" style=\"padding:8px;\">"
               "<div id=\"name\" style=\"font-size:12pt; font-weight:bold;\">%1</div></td></tr>"
               "<tr><td colspan=\"2\" style=\"padding:8px;\">"
               "<p>Thank you for using Plintor. We hope it keeps your music in good order.</p>"
               "<hr/>"
               "<p>This program is provided as is, without warranty of any kind. The libraries below keep "
               "their own licences; their sources are available from their projects.</p>"
               "<p id=\"libs\">Plintor is built on %2.</p>"
               "</td></tr></table></body></html>")
        .arg(versionLine(), libs);
}

CAbout::CAbout(QWidget *parent, bool isMainFrame)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Plintor"));
    auto *page = new QTextBrowser(this);
    page->setOpenExternalLinks(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's palette matches the HTML body's colours, so any area the HTML does not cover
    // keeps the same background and text colour.
    QPalette palette = page->palette();
    palette.setColor(QPalette::Base, QColor(0x3f, 0x4d, 0x61));
    palette.setColor(QPalette::Text, QColor(0xcc, 0xcc, 0xcc));
    palette.setColor(QPalette::Link, QColor(0x33, 0x66, 0xff));
    page->setPalette(palette);
    page->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("about.png")), drawLogo());
    page->setHtml(pageHtml());

    auto *closeButton = new QPushButton(isMainFrame ? QStringLiteral("Close") : QStringLiteral("OK"), this);
    // The object name is "c" followed by kCloseButton, letting the button be found by that name.
    closeButton->setObjectName(QStringLiteral("c%1").arg(kCloseButton));
    closeButton->setDefault(true);
    // done(1) ends the dialog, so exec() returns 1.
    connect(closeButton, &QPushButton::clicked, this, [this] { done(1); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(page, 1);
    buttons->setContentsMargins(8, 0, 8, 0);
    layout->addLayout(buttons);
    // The width leaves 40 pixels beside the logo's natural width.
    resize(kLogoWidth + 40, 480);
}
