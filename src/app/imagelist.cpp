// ImageList1: the 16x16 command images, drawn at start-up so the program ships no image files;
// a command names its image by what it shows (CommandImage), which is its index here.

#include "app/umain.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// QColor is a plain value, so these constants may be built before the application object exists,
// which a QPixmap may not.
const QColor Ink(0x20, 0x20, 0x20);
const QColor Paper(0xFF, 0xFF, 0xF4);
const QColor Blue(0x20, 0x50, 0xB0);
const QColor Green(0x20, 0x90, 0x30);
const QColor Yellow(0xE8, 0xC0, 0x40);

// The outline reaches x + w and y + h, one pixel more than the size given, so in a 16-pixel image
// neither sum may exceed 15. Ink and Paper stay set on the painter afterwards.
void sheet(QPainter& p, int x, int y, int w, int h) {
    p.setPen(Ink);
    p.setBrush(Paper);
    p.drawRect(x, y, w, h);
}

// The lines lie two pixels apart, so count of them span 2 * (count - 1) pixels: three from y = 8
// lie at 8, 10 and 12.
void lines(QPainter& p, int x, int y, int w, int count) {
    p.setPen(QColor(0x80, 0x80, 0x80));
    for (int i = 0; i < count; ++i)
        p.drawLine(x, y + 2 * i, x + w, y + 2 * i);
}

// The two directions mirror each other, with each x becoming 16 - x, for example 3 and 13 or 9 and
// 7. A change to one shape needs the same change in the other to keep Undo and Redo a matching
// pair.
void arrow(QPainter& p, bool forward) {
    QPainterPath path;
    if (forward) {
        path.moveTo(3, 12);
        path.cubicTo(3, 5, 10, 4, 12, 8);
    } else {
        path.moveTo(13, 12);
        path.cubicTo(13, 5, 6, 4, 4, 8);
    }
    p.setPen(QPen(Blue, 2));
    // The curve is an open path, and drawPath would fill the area under it if a brush were set.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // Without a pen the arrow head keeps its exact size; the two-pixel pen of the curve would
    // thicken it.
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    if (forward)
        p.drawPolygon(QPolygon({QPoint(9, 9), QPoint(15, 9), QPoint(13, 3)}));
    else
        p.drawPolygon(QPolygon({QPoint(7, 9), QPoint(1, 9), QPoint(3, 3)}));
}

void magnifier(QPainter& p) {
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(QColor(0xC8, 0xE0, 0xFF));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.setPen(QPen(Ink, 2.5));
    // The handle begins just outside the rim, which crosses the diagonal at about 8.8.
    p.drawLine(QPointF(9, 9), QPointF(14, 14));
}

// The order gives the depth: the body covers the lower edge of the first sheet, and the second
// sheet then lies on top of the body.
void printer(QPainter& p) {
    sheet(p, 4, 1, 8, 6);
    p.setPen(Ink);
    p.setBrush(QColor(0xB0, 0xB0, 0xB0));
    p.drawRect(1, 6, 14, 6);
    sheet(p, 4, 10, 8, 5);
}

void floppy(QPainter& p) {
    p.setPen(Ink);
    p.setBrush(Blue);
    p.drawRect(1, 1, 14, 14);
    p.setBrush(Paper);
    p.drawRect(4, 1, 8, 5);
    p.setBrush(QColor(0xD0, 0xD0, 0xD0));
    p.drawRect(4, 9, 8, 6);
}

// Shapes are painted from back to front, so the order of calls within a case matters. Pen and
// brush may be left in any state, since createImages uses a new painter for each image.
void drawImage(QPainter& p, CommandImage image) {
    switch (image) {
    case CommandImage::Cut:
        p.setPen(QPen(Ink, 1.5));
        // The blades cross at (8, 7) and each ends above the ring on the opposite side.
        p.drawLine(4, 1, 10, 10);
        p.drawLine(12, 1, 6, 10);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 10, 4, 4));
        p.drawEllipse(QRectF(10, 10, 4, 4));
        break;
    case CommandImage::Copy:
        sheet(p, 1, 1, 8, 10);
        sheet(p, 6, 5, 8, 10);
        lines(p, 8, 8, 4, 3);
        break;
    case CommandImage::Paste:
        p.setPen(Ink);
        p.setBrush(QColor(0xB0, 0x80, 0x40));
        p.drawRect(1, 2, 10, 12);
        p.setBrush(QColor(0x90, 0x90, 0x90));
        p.drawRect(4, 1, 4, 3);
        sheet(p, 7, 6, 8, 9);
        break;
    case CommandImage::Undo:
        arrow(p, false);
        break;
    case CommandImage::Redo:
        arrow(p, true);
        break;
    case CommandImage::New:
        sheet(p, 3, 1, 10, 14);
        break;
    case CommandImage::Open:
        p.setPen(Ink);
        p.setBrush(Yellow);
        p.drawRect(1, 4, 13, 10);
        p.setBrush(Yellow.lighter(120));
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 14), QPoint(1, 14)}));
        break;
    case CommandImage::Save:
        floppy(p);
        break;
    case CommandImage::Options:
        p.setPen(QPen(Ink, 2));
        for (int y : {4, 8, 12})
            p.drawLine(2, y, 14, y);
        // Each knob is 4 high and starts 2 above its track, which centres it on the lines at 4, 8
        // and 12.
        p.setBrush(Blue);
        p.setPen(Ink);
        p.drawRect(4, 2, 3, 4);
        p.drawRect(9, 6, 3, 4);
        p.drawRect(6, 10, 3, 4);
        break;
    case CommandImage::Find:
        magnifier(p);
        break;
    case CommandImage::FindNext:
        // The plain Find image is the base, so a change to the magnifier shows in both commands.
        magnifier(p);
        p.setPen(Qt::NoPen);
        p.setBrush(Green);
        p.drawPolygon(QPolygon({QPoint(10, 1), QPoint(15, 4), QPoint(10, 7)}));
        break;
    case CommandImage::Print:
        printer(p);
        break;
    case CommandImage::Goto:
        sheet(p, 1, 1, 9, 14);
        lines(p, 3, 4, 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(Green);
        p.drawPolygon(QPolygon({QPoint(8, 6), QPoint(15, 9), QPoint(8, 12)}));
        break;
    case CommandImage::SaveAs:
        floppy(p);
        // The red stroke is what tells this image from Save.
        p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 2));
        p.drawLine(9, 14, 15, 8);
        break;
    case CommandImage::PrintSetup:
        printer(p);
        // The blue stroke is what tells this image from Print.
        p.setPen(QPen(Blue, 2));
        p.drawLine(11, 15, 15, 11);
        break;
    case CommandImage::Replace:
        p.setPen(Ink);
        p.setBrush(QColor(0xC8, 0xE0, 0xFF));
        p.drawRect(1, 1, 7, 6);
        p.setBrush(Yellow);
        p.drawRect(8, 9, 7, 6);
        p.setPen(QPen(Green, 1.5));
        p.drawLine(5, 8, 5, 12);
        p.drawLine(5, 12, 7, 12);
        break;
    case CommandImage::CustomTranslation:
        sheet(p, 1, 1, 14, 14);
        p.setPen(Ink);
        p.setFont(QFont(QStringLiteral("Sans"), 6));
        // The upper half shows a character and the lower half its hexadecimal code: 41 is the
        // ASCII code of A.
        p.drawText(QRect(1, 1, 14, 7), Qt::AlignCenter, QStringLiteral("A"));
        p.drawText(QRect(1, 8, 14, 7), Qt::AlignCenter, QStringLiteral("41"));
        break;
    default: // unused slots stay blank
        break;
    }
}

} // namespace

// An image's position in the list is its CommandImage value, so every index gets an icon, blank
// ones included; skipping one would shift all later images. Clearing first keeps a repeated call
// from appending a second set.
void TfmMain::createImages() {
    ImageList1.clear();
    for (int i = 0; i < ImageCount; ++i) {
        QPixmap pixmap(16, 16);
        // A new pixmap has undefined content, so it is cleared before anything is drawn.
        pixmap.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished with the pixmap before
            // the icon is made from it.
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            drawImage(p, CommandImage(i));
        }
        ImageList1.append(QIcon(pixmap));
    }
}
