#pragma once
// Geometry of one hex view row: where the offset gutter, every byte's hex digits and every
// character cell sit, measured for a font on a paint device. Screen and paper both use it.

#include <QFont>
#include <QRect>
#include <QString>
#include <vector>

class HexDisplaySettings;
class QPaintDevice;

struct HexLayoutOptions {
    bool showRuler = false;
    bool separateBlocksInCharField = true;
};

class HexLayout {
public:
    enum class Pane { Gutter, Hex, Char };

    struct Hit {
        Pane pane = Pane::Hex;
        int byteInRow = 0; // clamped to the row
        bool lowNibble = false;
    };

    // Measures a view of `rowCount` rows shown with `display` for `font` on `device`
    // (nullptr: the screen).
    static HexLayout measure(const HexDisplaySettings& display, qint64 rowCount, const QFont& font,
                             const QPaintDevice* device, const HexLayoutOptions& options);
    // Characters of the widest offset of `rowCount` rows: offsets only grow, so the last
    // row's, unless a format pads the first one wider.
    static int offsetCharsFor(const HexDisplaySettings& display, qint64 rowCount, int bytesPerRow);

    QFont font;
    int charWidth = 8;
    int rowHeight = 16;
    int ascent = 12;
    int textTop = 0; // from a row's top to the text's top

    int bytesPerRow = 16;
    int bytesPerChar = 1; // 2 in Unicode mode
    int charsPerRow = 16;
    int offsetChars = 0;
    int gutterWidth = 0;
    int rulerHeight = 0;
    int hexLeft = 0; // first hex cell, in unscrolled row coordinates
    int hexWidth = 0;
    int charLeft = 0; // first character cell
    int charWidthTotal = 0;
    int totalWidth = 0;

    // Cell index (in character widths) of each byte's first digit from hexLeft, and of each
    // character cell from charLeft.
    std::vector<int> hexCell;
    std::vector<int> charCell;
    std::vector<unsigned char> columnGroupOdd; // per byte: 1 in odd column groups (counted from 1)

    int hexByteX(int byteInRow) const { return hexLeft + hexCell[byteInRow] * charWidth; }
    int charX(int charInRow) const { return charLeft + charCell[charInRow] * charWidth; }
    // Left edge of the gap between panes, where a separating line is drawn.
    int paneSeparatorX() const { return hexLeft + hexWidth + charWidth; }

    // Which pane and cell an x coordinate (unscrolled, row coordinates) falls on.
    Hit hitTest(int x) const;
};
