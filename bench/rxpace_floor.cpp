// The least a Qt window pays to show a line at a steady pace: a thread reads the device into
// a growing buffer, and 25 times a second the window paints the last rows of a hex dump of it
// (offset, 16 hex pairs, 16 characters) in the hex view's face, glyph cells from a cache
// written straight into the backing store, every pixel once; its scroll bar is set 4 times a
// second. The pace benchmark starts it with a device path, and it answers on stdout:
// "ready" once the window is up, then, after "stop" on stdin, "<cpu %> <bytes received>".

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Rows = 22;
constexpr int BytesPerRow = 16;
// 8 + 2 + 48 + 1 + 16 = 75 cells: offset digits in 0 to 7, the colon in 8, hex pairs from 10,
// characters from 59 to 74.
constexpr int Columns = 8 + 2 + 3 * BytesPerRow + 1 + BytesPerRow; // offset, hex, characters

// User and system time of the whole process, so the reader thread counts as well as the painting.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Shared by the reader thread, which appends, and the GUI thread, which polls the size and copies
// out. Bytes are never removed, so an offset that was valid once stays valid.
class Received {
public:
    void append(const char* data, size_t size) {
        const std::lock_guard lock(m_mutex);
        m_bytes.insert(m_bytes.end(), data, data + size);
        // Stored while the lock is still held and after the insert, so a size seen through size()
        // is never more than copy() can deliver.
        m_size.store(m_bytes.size(), std::memory_order_release);
    }
    size_t size() const { return m_size.load(std::memory_order_acquire); }
    // The bytes from `from` on, at most `count`.
    size_t copy(size_t from, size_t count, unsigned char* to) const {
        const std::lock_guard lock(m_mutex);
        // Also keeps the unsigned subtraction below from wrapping around.
        if (from >= m_bytes.size()) return 0;
        count = std::min(count, m_bytes.size() - from);
        std::memcpy(to, m_bytes.data() + from, count);
        return count;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<char> m_bytes;
    std::atomic<size_t> m_size{0};
};

class DumpView : public QWidget {
public:
    explicit DumpView(const Received& received)
        : m_received(received) {
        // Qt then skips erasing the background, so paintEvent has to set every pixel itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        QFont font(QStringLiteral("Courier New"));
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        font.setPixelSize(15);
        const QFontMetrics metrics(font);
        m_cell = QSize(metrics.horizontalAdvance(QLatin1Char('0')), metrics.height() + 2);
        // One cell image per character, black on white.
        for (int c = 0; c < 256; ++c) {
            QImage& image = m_glyphs[size_t(c)];
            image = QImage(m_cell, QImage::Format_RGB32);
            image.fill(Qt::white);
            if (c > 32 && c < 127) {
                QPainter painter(&image);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(0, 1 + metrics.ascent(), QString(QLatin1Char(char(c))));
            }
        }
        setFixedSize(950, 427);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPaintEngine* engine = painter.paintEngine();
        QImage* image =
            engine && engine->paintDevice() && engine->paintDevice()->devType() == QInternal::Image
                ? static_cast<QImage*>(engine->paintDevice())
                : nullptr;
        // The image can belong to the whole window, with this widget somewhere inside it. Direct
        // writes bypass the painter's transform, so its translation is added by hand.
        const QPoint offset(int(painter.deviceTransform().dx()), int(painter.deviceTransform().dy()));
        // copyCell and fill reckon with four bytes a pixel; on another device the widget is just
        // painted white.
        if (!image || image->depth() != 32) {
            painter.fillRect(rect(), Qt::white);
            return;
        }
        const size_t size = m_received.size();
        const size_t totalRows = (size + BytesPerRow - 1) / BytesPerRow;
        // With 1000 bytes there are 63 rows, so the first shown is 41, at offset 656; copy returns
        // 344 bytes and the last row holds 8 of them.
        const size_t firstRow = totalRows > Rows ? totalRows - Rows : 0;
        std::array<unsigned char, Rows * BytesPerRow> bytes{};
        const size_t have = m_received.copy(firstRow * BytesPerRow, bytes.size(), bytes.data());
        // Raw scan line writes have no clipping of their own; this keeps them inside the image.
        const QRect clip = rect().translated(offset) & image->rect();
        const int cw = m_cell.width();
        const int rh = m_cell.height();
        char line[Columns];
        for (int row = 0; row < Rows; ++row) {
            std::memset(line, ' ', sizeof line);
            const size_t start = size_t(row) * BytesPerRow;
            if (start < have) {
                // Nine bytes take eight digits and the terminator, which lands in line[8] and is
                // replaced by the colon.
                std::snprintf(line, 9, "%08zX", (firstRow + size_t(row)) * BytesPerRow);
                line[8] = ':';
                static const char digits[] = "0123456789ABCDEF";
                for (size_t i = 0; i < BytesPerRow && start + i < have; ++i) {
                    const unsigned char b = bytes[start + i];
                    line[10 + 3 * i] = digits[b >> 4];
                    line[11 + 3 * i] = digits[b & 15];
                    line[10 + 3 * BytesPerRow + 1 + i] = b > 32 && b < 127 ? char(b) : '.';
                }
            }
            // Blank cells are copied too, since they have to cover what the previous frame left
            // there.
            for (int col = 0; col < Columns; ++col)
                copyCell(*image, m_glyphs[(unsigned char)line[col]], offset + QPoint(col * cw, row * rh),
                         clip);
            fill(*image,
                 QRect(offset + QPoint(Columns * cw, row * rh), QSize(width() - Columns * cw, rh)) & clip);
        }
        fill(*image, QRect(offset + QPoint(0, Rows * rh), QSize(width(), height() - Rows * rh)) & clip);
    }

private:
    // Where the clip cuts the cell, the source moves along with it: 3 pixels lost on the left
    // start the copy 12 bytes into each cell line.
    static void copyCell(QImage& image, const QImage& cell, QPoint at, const QRect& clip) {
        const QRect area = QRect(at, cell.size()) & clip;
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memcpy(image.scanLine(y) + area.left() * 4,
                        cell.constScanLine(y - at.y()) + (area.left() - at.x()) * 4,
                        size_t(area.width()) * 4);
    }
    static void fill(QImage& image, const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y)) + area.left();
            std::fill(line, line + area.width(), 0xFFFFFFFFu);
        }
    }

    // Not owned: it has to outlive the view, which main ensures by declaring it before the window.
    const Received& m_received;
    QSize m_cell;
    std::array<QImage, 256> m_glyphs;
};

int openRaw(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    termios tio{};
    // Raw mode stops the terminal layer from echoing or translating bytes. A path that is no
    // terminal fails here and is read as it is.
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const int fd = openRaw(argv[1]);
    if (fd < 0) return 1;
    Received received;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buffer[4096];
        while (!stop.load()) {
            pollfd p{fd, POLLIN, 0};
            // The 100 ms limit lets the thread notice stop on a silent line.
            if (::poll(&p, 1, 100) <= 0) continue;
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                received.append(buffer, size_t(n));
            // EAGAIN just means the device is drained. End of file or a real error could make poll
            // return at once again and again, so the pause keeps that from spinning and inflating
            // the CPU figure.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) ::usleep(10000);
        }
    });

    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* view = new DumpView(received);
    auto* bar = new QScrollBar(Qt::Vertical);
    row->addWidget(view);
    row->addWidget(bar);
    window.show();

    size_t painted = 0;
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, [&] {
        if (received.size() != painted) {
            // The view asks for the size again when it paints, so it shows at least this many
            // bytes.
            painted = received.size();
            view->update();
        }
    });
    frames.start(40);
    QTimer barTimer;
    QObject::connect(&barTimer, &QTimer::timeout, [&] {
        const int rows = int((received.size() + BytesPerRow - 1) / BytesPerRow);
        const int top = std::max(0, rows - Rows);
        // A new scroll bar has a maximum of 99, so the first tick sets the range even without
        // data. The range goes before the value, which would otherwise be clamped to the old
        // maximum.
        if (bar->maximum() != top) {
            bar->setRange(0, top);
            bar->setPageStep(Rows);
            bar->setValue(top);
        }
    });
    barTimer.start(250);

    double cpuStart = 0;
    QElapsedTimer wall;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char command[64];
        const ssize_t n = ::read(STDIN_FILENO, command, sizeof command);
        // A closed stdin counts as "stop", so the program does not outlive a parent that went
        // away.
        if (n <= 0 || std::strncmp(command, "stop", 4) == 0) {
            const double cpu = cpuSeconds() - cpuStart;
            const double seconds = double(wall.nsecsElapsed()) / 1e9;
            // Percent of one core: two busy threads can bring it above 100.
            std::printf("%.3f %zu\n", 100.0 * cpu / seconds, received.size());
            std::fflush(stdout);
            app.quit();
        }
    });
    // Runs once the event loop has started, so building the window and its glyphs stays out of the
    // measured time.
    QTimer::singleShot(0, [&] {
        cpuStart = cpuSeconds();
        wall.start();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    const int result = app.exec();
    // The reader uses fd, received and stop by reference, so it is joined before the descriptor is
    // closed and the locals go away.
    stop = true;
    reader.join();
    ::close(fd);
    return result;
}
