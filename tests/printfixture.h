/*
 * Builds a view with fixed size, fonts, margins and header and footer text, optionally filled with
 * a repeatable byte pattern, which the caller owns and can pass on with a page geometry to get its
 * row count.
 */
#pragma once
// A print view set up like the incoming view of the main window, and page geometry helpers.

#include "hexview/widget/hexeditor.h"
#include "hexview/widget/hexpages.h"

#include <QByteArray>
#include <memory>

inline std::unique_ptr<THexEditorEx> makePrintView(qint64 length = 0) {
    auto view = std::make_unique<THexEditorEx>();
    view->resize(640, 400);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(15);
    view->setFont(font);
    THexPrintOptions& print = view->printOptions();
    print.MarginLeft = 20;
    print.MarginTop = 15;
    print.MarginRight = 25;
    print.MarginBottom = 25;
    print.PageHeader = QStringLiteral("%F|(%<)|%P pages");
    print.PageFooter = QStringLiteral("%d %t||%p");
    print.Flags = pfSelectionBold;
    view->setPrintFont(font);
    view->setUseEditorFontForPrinting(true);
    view->setShowRuler(true);
    // Zero or a negative length appends nothing.
    if (length > 0) {
        QByteArray bytes(int(length), '\0');
        // Byte i is (7i + 3) mod 256, so 3, 10, 17 and on; 7 is odd, so 256 different values pass
        // before the pattern repeats.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + 3);
        view->document().appendBytes(bytes.constData(), bytes.size());
        view->document().clearSelection();
    }
    return view;
}

inline int rowsPerPage(const THexEditorEx& view, const HexPageGeometry& page) {
    return HexPageComposer(view, page).rowsPerPage();
}
