// Page composition of printed hex views: macros, the header split, print ranges, rows per
// page, page counts, fonts, colours and the failures of the page operations.

#include "hexview/widget/hexprintmacros.h"
#include "printfixture.h"
#include "testsupport.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// A4 less a small unprintable border, at 100 pixels per inch.
HexPageGeometry a4() {
    HexPageGeometry g;
    // At 100 pixels per inch this is about 201.7 by 285.2 mm, and the margin tests below work out
    // their expected pixels from it.
    g.pixels = QSize(794, 1123);
    g.dpiX = g.dpiY = 100;
    return g;
}

// Draws the picture at its own pixel size, one to one, so that coordinates from the composer, such
// as printRect, can be used directly on the image.
QImage render(const HexPagePicture& picture) {
    QImage image(picture.pixelSize(), QImage::Format_RGB32);
    image.fill(Qt::red); // the picture must paint its whole page
    QPainter painter(&image);
    picture.draw(painter, QRectF(QPointF(0, 0), QSizeF(picture.pixelSize())));
    return image;
}

// Scans from the top and returns the first row with a pixel darker than grey 160, or -1 for a
// blank page. White is 255 and stays below notice, while the red that render fills in has a grey
// value of 87, so a spot the picture failed to paint counts as ink too.
int firstInkedRow(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) return y;
    return -1;
}

} // namespace

// Most tests follow one pattern: make a view, set its print options, then build a HexPageComposer
// from the view and a page geometry. Options are set before the composer is built, and a fresh
// composer is made after each change whose effect is to be measured.
class TestHexPages : public QObject {
    Q_OBJECT

private slots:
    void macros_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path") << "%F"
                              << "/data/run/capture.bin";
        QTest::newRow("name") << "[%f]"
                              << "[capture.bin]";
        QTest::newRow("pages") << "%p of %P"
                               << "7 of 12";
        QTest::newRow("translation") << "%< %>"
                                     << "DOS Dos 8 bit";
        QTest::newRow("unknown macro kept") << "%x%Q"
                                            << "%x%Q";
        // A doubled percent is no escape: both signs stay, as with an unknown macro.
        QTest::newRow("doubled percent") << "100%%"
                                         << "100%%";
        QTest::newRow("single percent") << "%"
                                        << "%";
        // The last percent has no letter after it, so the expansion must stop at the end of the
        // text and keep the sign.
        QTest::newRow("percent at the end") << "a%p%"
                                            << "a7%";
        QTest::newRow("default header") << "%F|(%<)|%P pages"
                                        << "/data/run/capture.bin|(DOS)|12 pages";
    }

    void macros() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        HexMacroValues v;
        v.fileName = QStringLiteral("/data/run/capture.bin");
        v.pageCount = 12;
        v.page = 7;
        v.now = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        v.shortTranslation = QStringLiteral("DOS");
        v.longTranslation = QStringLiteral("Dos 8 bit");
        QCOMPARE(expandPrintMacros(text, v), expected);
    }

    void dateAndTimeFollowTheSystemFormats() {
        HexMacroValues v;
        // Hour, minute and second all differ, and neither 06 nor 07 occurs in the year, month or
        // day, so finding both further down shows that the minutes and seconds were printed.
        v.now = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        const QLocale system = QLocale::system();
        const QString expanded = expandPrintMacros(QStringLiteral("%d %t"), v);
        // The expected time goes through withoutTimeZone as well, so this checks which formats are
        // used; the stripping itself is covered by timeFormatWithoutZone.
        QCOMPARE(expanded,
                 system.toString(v.now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                     system.toString(v.now.time(), withoutTimeZone(system.timeFormat(QLocale::LongFormat))));
        QVERIFY2(expanded.contains(QStringLiteral("06")) && expanded.contains(QStringLiteral("07")),
                 qPrintable(expanded));
        // The long format names a zone; the printed time does not.
        for (const QString& zone : {v.now.timeZoneAbbreviation(), QStringLiteral("UTC")})
            if (!zone.isEmpty()) QVERIFY2(!expanded.contains(zone), qPrintable(expanded));
    }

    void timeFormatWithoutZone_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // The space that set the zone apart goes with it, leaving no trailing blank.
        QTest::newRow("zone last") << "HH:mm:ss t"
                                   << "HH:mm:ss";
        QTest::newRow("zone first") << "t HH:mm:ss"
                                    << "HH:mm:ss";
        // A run of t is one zone field and is removed whole.
        QTest::newRow("long zone name") << "h:mm:ss AP tttt"
                                        << "h:mm:ss AP";
        // Of the two spaces around the zone one remains, so the neighbours stay apart.
        QTest::newRow("zone between") << "HH:mm t AP"
                                      << "HH:mm AP";
        QTest::newRow("quoted t stays") << "HH 'at' mm 't' t"
                                        << "HH 'at' mm 't'";
        // Each quote switches between literal and format text: the first opens, the second closes,
        // the third opens again, so the t after it is literal. The fourth closes, and only the
        // last t is a zone.
        QTest::newRow("doubled quote") << "HH'''t' t"
                                       << "HH'''t'";
        QTest::newRow("no zone") << "HH:mm:ss"
                                 << "HH:mm:ss";
    }

    void timeFormatWithoutZone() {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(withoutTimeZone(format), expected);
    }

    void headerParts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parts");
        // Only the first two bars split; later ones belong to the right part.
        QTest::newRow("four pieces") << "a|b|c|d" << QStringList{"a", "b", "c|d"};
        QTest::newRow("no bar") << "all left" << QStringList{"all left", "", ""};
        QTest::newRow("one bar") << "l|c" << QStringList{"l", "c", ""};
        QTest::newRow("empty centre") << "x||p" << QStringList{"x", "", "p"};
        // Three parts come back even for an empty text, so missing ones are empty strings.
        QTest::newRow("empty") << "" << QStringList{"", "", ""};
    }

    void headerParts() {
        QFETCH(QString, text);
        QFETCH(QStringList, parts);
        const HexHeaderParts p = splitHeaderParts(text);
        // The extra parentheses keep the commas of the braced list from being read as separate
        // macro arguments.
        QCOMPARE((QStringList{p.left, p.centre, p.right}), parts);
    }

    void translationNames_data() {
        QTest::addColumn<bool>("unicode");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("longName");
        // The document is given no translation here, so this row expects a new one to start with
        // tkAsIs.
        QTest::newRow("windows") << false << false << TranslationShortNames[tkAsIs]
                                 << TranslationNames[tkAsIs];
        QTest::newRow("little endian") << true << false << "UCLE"
                                       << "Unicode Little Endian";
        QTest::newRow("big endian") << true << true << "UCBE"
                                    << "Unicode Big Endian";
    }

    void translationNames() {
        QFETCH(bool, unicode);
        QFETCH(bool, bigEndian);
        QFETCH(QString, shortName);
        QFETCH(QString, longName);
        HexDocument doc;
        // The byte order is set while Unicode is still off and has to survive switching it on, or
        // the big endian row would report UCLE.
        doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeBigEndian(bigEndian); });
        doc.changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(unicode); });
        QCOMPARE(translationShortName(doc), shortName);
        QCOMPARE(translationLongName(doc), longName);
    }

    // Ranges: (data length, flags, selection first..last or -1, top row) -> bytes and pages.
    void printRanges_data() {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("flags");
        QTest::addColumn<qint64>("selFirst");
        QTest::addColumn<qint64>("selLast");
        QTest::addColumn<qint64>("expectedStart");
        QTest::addColumn<qint64>("expectedLength");
        // Page counts are given in rows: pages = ceil(rows / rows per page) follows below.
        QTest::addColumn<qint64>("expectedRows");
        QTest::newRow("empty document") << 0LL << 0 << -1LL << -1LL << 0LL << 0LL << 0LL;
        QTest::newRow("one byte") << 1LL << 0 << -1LL << -1LL << 0LL << 1LL << 1LL;
        // 1000 / 16 is 62.5, so the last, half-filled row makes it 63.
        QTest::newRow("whole data") << 1000LL << 0 << -1LL << -1LL << 0LL << 1000LL << 63LL;
        // With nothing selected the flag has no effect and the whole data is printed.
        QTest::newRow("selection flag without selection")
            << 1000LL << int(pfSelectionOnly) << -1LL << -1LL << 0LL << 1000LL << 63LL;
        // Both selection ends are inclusive: 500 to 500 is one byte.
        QTest::newRow("one-byte selection")
            << 1000LL << int(pfSelectionOnly) << 500LL << 500LL << 500LL << 1LL << 1LL;
        // Rows begin at the selection's first byte: 32 bytes from offset 8 are two rows.
        QTest::newRow("selection off the row grid")
            << 1000LL << int(pfSelectionOnly) << 8LL << 39LL << 8LL << 32LL << 2LL;
        QTest::newRow("selection is not the range without the flag")
            << 1000LL << 0 << 8LL << 39LL << 0LL << 1000LL << 63LL;
    }

    void printRanges() {
        QFETCH(qint64, length);
        QFETCH(int, flags);
        QFETCH(qint64, selFirst);
        QFETCH(qint64, selLast);
        QFETCH(qint64, expectedStart);
        QFETCH(qint64, expectedLength);
        QFETCH(qint64, expectedRows);
        auto view = makePrintView(length);
        // This replaces the view's default flags rather than adding to them, so a row's flags are
        // the only ones in force.
        view->printOptions().Flags = flags;
        if (selFirst >= 0) {
            view->document().setSelectionStart(selFirst);
            view->document().setSelectionEnd(selLast);
        }
        const HexPageComposer pages(*view, a4());
        QCOMPARE(pages.rangeStart(), expectedStart);
        QCOMPARE(pages.rangeLength(), expectedLength);
        const int rpp = pages.rowsPerPage();
        // Guards the division below and makes sure that the page has sensible room for rows.
        QVERIFY(rpp > 10);
        // Rounds up: at 40 rows a page, 63 rows give (63 + 39) / 40 = 2 pages. For no rows, 39 /
        // 40 gives 0, so the empty document fits the same formula.
        QCOMPARE(pages.pageCount(), int((expectedRows + rpp - 1) / rpp));
        // An empty range has no page 1, and asking for it would throw.
        if (expectedLength > 0) {
            const auto first = pages.picture(1);
            QCOMPARE(first->firstByte(), expectedStart);
            QCOMPARE(first->rowCount(), int(std::min<qint64>(expectedRows, rpp)));
        }
    }

    void pagesCutTheRangeIntoEqualRowCounts() {
        auto view = makePrintView(16);
        // This view serves only to learn the rows per page, so that the data can be sized to
        // match. It relies on that number being the same for the longer document.
        const int rpp = HexPageComposer(*view, a4()).rowsPerPage();
        // Two full pages and 3 bytes. The composer above lived only for its own statement, so none
        // still refers to the view that is replaced here.
        view = makePrintView(qint64(rpp) * 16 * 2 + 3);
        const HexPageComposer pages(*view, a4());
        QCOMPARE(pages.pageCount(), 3);
        for (int p = 1; p <= 3; ++p) {
            const auto picture = pages.picture(p);
            // Pages count from 1. At 40 rows a page, page 3 would begin at 2 * 40 * 16 = byte
            // 1280.
            QCOMPARE(picture->firstByte(), qint64(p - 1) * rpp * 16);
            QCOMPARE(picture->rowCount(), p < 3 ? rpp : 1);
        }
        // The last row is not padded: byteCount gives the bytes really there, not 16 times the
        // rows.
        QCOMPARE(pages.picture(3)->byteCount(), 3);
    }

    void currentViewOnlyPrintsTheFullyVisibleRows() {
        auto view = makePrintView(16 * 1000);
        view->show();
        // The range depends on the height of the viewport, so the window has to be up before rows
        // are counted.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->setTopRow(10);
        view->printOptions().Flags = pfCurrentViewOnly;
        const HexPageComposer pages(*view, a4());
        // Top row 10 times 16 bytes a row.
        QCOMPARE(pages.rangeStart(), 160);
        QCOMPARE(pages.rangeLength(), qint64(view->visibleRowCount()) * 16);
        // Near the end the range stops at the last byte.
        view->setTopRow(995);
        // Row 995 begins 80 bytes before the end, so a view of more than five rows would reach
        // past it. Only the sum of start and length is checked, which holds wherever setTopRow
        // finally places the view.
        const HexPageComposer tail(*view, a4());
        QCOMPARE(tail.rangeStart() + tail.rangeLength(), 16 * 1000);
    }

    void headerFooterAndRulerTakeRows() {
        auto view = makePrintView(16);
        // A reference to the view's own options, so each composer built below sees the changes
        // made so far. The comparisons rely on bare keeping its row count while o changes.
        THexPrintOptions& o = view->printOptions();
        o.PageHeader.clear();
        o.PageFooter.clear();
        const HexPageComposer bare(*view, a4());
        // Without header, footer and ruler the rows fill the rectangle.
        QCOMPARE(bare.rowsPerPage(), bare.printRect().height() / bare.layout().rowHeight);
        o.PageHeader = QStringLiteral("h");
        const int withHeader = HexPageComposer(*view, a4()).rowsPerPage();
        QVERIFY(withHeader < bare.rowsPerPage());
        o.PageFooter = QStringLiteral("f");
        // The footer takes its room in addition to the header, so the count must fall a second
        // time.
        QVERIFY(HexPageComposer(*view, a4()).rowsPerPage() < withHeader);
        o.PageHeader.clear();
        o.PageFooter.clear();
        o.Flags |= pfIncludeRuler;
        // The ruler costs exactly one row, whereas for header and footer only a smaller count is
        // required.
        QCOMPARE(HexPageComposer(*view, a4()).rowsPerPage(), bare.rowsPerPage() - 1);
        view->setShowRuler(false); // a view without a ruler prints none
        QCOMPARE(HexPageComposer(*view, a4()).rowsPerPage(), bare.rowsPerPage());
    }

    void emptyHeaderStartsRowsAtTheTopMargin() {
        auto view = makePrintView(64);
        view->printOptions().PageHeader.clear();
        const HexPageComposer pages(*view, a4());
        const int top = pages.printRect().top();
        QCOMPARE(top, 59); // 15 mm at 100 dpi
        const int ink = firstInkedRow(render(*pages.picture(1)));
        // The first ink must fall within the height of one row below the margin, so a gap left for
        // the missing header would fail. The exact pixel depends on the font's glyphs.
        QVERIFY2(ink >= top && ink < top + pages.layout().rowHeight, qPrintable(QString::number(ink)));
    }

    void marginsAreMillimetresOfThePrintableArea() {
        auto view = makePrintView(16);
        THexPrintOptions& o = view->printOptions();
        o.MarginLeft = 10;
        o.MarginTop = -5; // outwards
        o.MarginRight = 0;
        // 254 mm are ten inches, which makes exactly 1000 pixels.
        o.MarginBottom = 254;
        const QRect rect = HexPageComposer(*view, a4()).printRect();
        // 10 mm are 39.4 pixels, rounded to 39, and -5 mm are -19.7, rounded to -20. A negative
        // margin enlarges the rectangle beyond the printable area, here to a height of 143.
        QCOMPARE(rect, QRect(39, -20, 794 - 39, 1123 + 20 - 1000));
    }

    void fontPrintsAtItsPointSizeAndShrinksToFit() {
        auto view = makePrintView(16);
        // 15 pixels at 96 per inch are 11.25 points: 16 pixels at 100 per inch.
        HexPageGeometry landscape = a4();
        // The sides are swapped to give the rows enough width, so the font keeps its nominal size
        // and is not shrunk to fit.
        landscape.pixels = QSize(1123, 794);
        const HexPageComposer wide(*view, landscape);
        QCOMPARE(wide.layout().font.pixelSize(), 16);
        QCOMPARE(wide.layout().font.family(), view->font().family());
        HexPageGeometry narrow = a4();
        // Even with both side margins at zero, 520 pixels are too narrow for a row at 16 pixels,
        // so the font has to become smaller.
        narrow.pixels.setWidth(520);
        view->printOptions().MarginLeft = view->printOptions().MarginRight = 0;
        const HexPageComposer small(*view, narrow);
        QVERIFY(small.layout().font.pixelSize() < 16);
        QVERIFY(small.layout().totalWidth <= small.printRect().width());
    }

    void printFontIsKeptApartFromTheEditorFont() {
        auto view = makePrintView(16);
        QVERIFY(view->useEditorFontForPrinting());
        QFont other(QStringLiteral("DejaVu Sans Mono"));
        other.setPointSize(8);
        // Setting a print font also turns off the use of the editor font, as the next check shows.
        view->setPrintFont(other);
        QVERIFY(!view->useEditorFontForPrinting());
        QCOMPARE(view->printFontInUse().pointSize(), 8);
        HexPageGeometry landscape = a4();
        landscape.pixels = QSize(1123, 794);
        // 8 / 72 * 100 is 11.1 pixels, rounded to 11.
        QCOMPARE(HexPageComposer(*view, landscape).layout().font.pixelSize(), 11); // 8 pt at 100 dpi
        view->setUseEditorFontForPrinting(true);
        QCOMPARE(view->printFont().pointSize(), 8); // still stored
        // The editor font is sized in pixels, hence pixelSize here and pointSize for the stored
        // print font.
        QCOMPARE(view->printFontInUse().pixelSize(), 15);
    }

    // Flags -> what reaches the paper: coloured ink, the page filled with the background,
    // and how selected bytes are highlighted.
    void colourFlags_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("colouredInk");
        QTest::addColumn<bool>("backgroundFilled");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("highlighted");
        QTest::newRow("defaults") << int(pfSelectionBold) << true << false << true << true;
        QTest::newRow("monochrome") << int(pfMonochrome | pfSelectionBold) << false << false << true << true;
        // Monochrome wins over the background flag, and without the bold flag the selection is not
        // marked at all.
        QTest::newRow("monochrome ignores background")
            << int(pfMonochrome | pfUseBackgroundColor) << false << false << true << false;
        // A filled background switches the highlight to inverted colours, even though the bold
        // flag is set.
        QTest::newRow("background: inverted, not bold")
            << int(pfUseBackgroundColor | pfSelectionBold) << true << true << false << true;
        // When only the selection is printed, all bytes on the page are selected, so marking them
        // would tell nothing.
        QTest::newRow("selection only: no highlight")
            << int(pfSelectionOnly | pfSelectionBold) << true << false << true << false;
        // The bold column is not looked at in rows without a highlight.
        QTest::newRow("no highlight") << 0 << true << false << true << false;
    }

    void colourFlags() {
        QFETCH(int, flags);
        QFETCH(bool, colouredInk);
        QFETCH(bool, backgroundFilled);
        QFETCH(bool, bold);
        QFETCH(bool, highlighted);
        auto view = makePrintView(256);
        HexColors colors = view->colors();
        // Pure yellow is far from both white and the grey tones, so a filled page can be told
        // apart by one exact colour.
        colors.Background = QColor(255, 255, 0);
        view->setColors(colors);
        view->document().setSelectionStart(0);
        // 201 of the 256 bytes are selected, so a whole-data page holds both selected and plain
        // bytes.
        view->document().setSelectionEnd(200);
        view->printOptions().Flags = flags;
        const HexPageComposer pages(*view, a4());
        QCOMPARE(pages.style().highlightSelection, highlighted);
        if (highlighted) QCOMPARE(pages.style().selectionBold, bold);
        const QImage image = render(*pages.picture(1));
        bool coloured = false;
        // Every second row is enough to meet coloured text, and both loops stop at the first hit.
        for (int y = 0; y < image.height() && !coloured; y += 2)
            for (int x = 0; x < image.width() && !coloured; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Black, white and grey have equal red and blue and give 0. The yellow background
                // has a difference of 255 and is left out by name, or a filled page would count as
                // coloured ink by itself.
                coloured = c != QColor(255, 255, 0) && std::abs(c.red() - c.blue()) > 60;
            }
        QCOMPARE(coloured, colouredInk);
        const QPoint inside = pages.printRect().bottomRight() - QPoint(3, 3);
        // Compares two truth values, so a page that is filled without being asked to fails as
        // well.
        QCOMPARE(image.pixelColor(inside) == QColor(255, 255, 0), backgroundFilled);
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white)); // outside the margins
    }

    void pageOperationsFail() {
        auto view = makePrintView(100);
        const HexPageComposer pages(*view, a4());
        QCOMPARE(pages.pageCount(), 1);
        QCOMPARE(refusal([&] { pages.picture(-1); }), QStringLiteral("Invalid Page Index"));
        QCOMPARE(refusal([&] { pages.picture(2); }), QStringLiteral("Invalid Page Index"));
        // Page 0 is a valid request that gives a blank page, while -1 and anything past the page
        // count are refused.
        QCOMPARE(pages.picture(0)->page(), 0);
        QImage blank = render(*pages.picture(0));
        // Since unpainted red counts as ink, this also shows that the blank page paints itself
        // white all over.
        QCOMPARE(firstInkedRow(blank), -1);

        auto empty = makePrintView(0);
        const HexPageComposer none(*empty, a4());
        QCOMPARE(none.pageCount(), 0);
        QCOMPARE(firstInkedRow(render(*none.picture(0))), -1);
        QCOMPARE(refusal([&] { none.picture(1); }), QStringLiteral("Invalid Page Index"));

        // 150 mm are 591 pixels, and two such margins need 1182 of the 1123 there are, so no
        // height is left for rows.
        view->printOptions().MarginTop = 150;
        view->printOptions().MarginBottom = 150;
        const HexPageComposer cramped(*view, a4());
        QVERIFY(cramped.rowsPerPage() <= 0);
        // With rows per page at zero or below, a page count cannot be worked out, so the call
        // throws. Only the presence of a message is checked, not its wording.
        QVERIFY(!refusal([&] { cramped.pageCount(); }).isEmpty());
        QVERIFY(!refusal([&] { cramped.picture(1); }).isEmpty());
        // An empty document has no pages, however cramped.
        empty->printOptions().MarginTop = 150;
        empty->printOptions().MarginBottom = 150;
        // The empty range has to be noticed before the lack of room, or this would throw like the
        // cramped view above.
        QCOMPARE(HexPageComposer(*empty, a4()).pageCount(), 0);

        QImage image(10, 10, QImage::Format_RGB32);
        QPainter painter(&image);
        // Unlike picture, HexPrintPage refuses page 0. The view still has its oversized margins
        // here, so the page index must be reported ahead of the missing room.
        QCOMPARE(refusal([&] { HexPrintPage(*view, painter, 0); }), QStringLiteral("Invalid Page Index"));
    }

    void pictureKeepsItsBytes() {
        auto view = makePrintView(32);
        // The composer is gone at the end of this statement, so the picture has to stand on its
        // own from here on.
        const auto picture = HexPageComposer(*view, a4()).picture(1);
        const QImage before = render(*picture);
        const QByteArray more(64, 'Z');
        // Grows the document from 2 rows to 6. A picture that read the document while drawing
        // would show the new rows on page 1 and differ from the first image.
        view->document().appendBytes(more.constData(), more.size());
        QCOMPARE(render(*picture), before);
    }
};

// Views, fonts and painting need a full application object, so the variant without a GUI would not
// do here.
QTEST_MAIN(TestHexPages)
#include "tst_hexpages.moc"
