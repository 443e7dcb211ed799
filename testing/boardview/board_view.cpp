// boardview: the run command's view of a display program's own screens on
// the user's display (the public board's two, the Chairman's, the Hall's).
// The program runs on a private Xvfb whose screens are kept as files (Xvfb
// -fbdir DIR: one XWD image per screen, mapped in memory, so reading them
// costs no round trip to the server); each screen is shown in a window of
// its own at a fraction of its size (any size the window is given later),
// redrawn whenever its pixels change.
//
//   boardview --fbdir DIR [--caption TEXT] [--scale F] [--interval MS]
//
// The windows are titled TEXT, then " 1", " 2", ... when there are several
// screens; they stand side by side at the bottom of the desktop.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The fields of an XWD file header this view needs; the header is written
// most significant byte first.
struct TXwdLayout {
    quint32 headerSize = 0, width = 0, height = 0, bitsPerPixel = 0, bytesPerLine = 0, colors = 0;
    qsizetype pixelsAt = 0;
};

quint32 BigEndian32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

bool ReadXwdLayout(const uchar* data, qsizetype size, TXwdLayout& out)
{
    constexpr qsizetype kHeaderFields = 25 * 4;
    constexpr qsizetype kColorSize = 12;
    if (size < kHeaderFields)
        return false;
    auto field = [&](int n) { return BigEndian32(data + 4 * n); };
    out.headerSize = field(0);
    out.width = field(4);
    out.height = field(5);
    out.bitsPerPixel = field(11);
    out.bytesPerLine = field(12);
    out.colors = field(19);
    out.pixelsAt = qsizetype(out.headerSize) + qsizetype(out.colors) * kColorSize;
    return out.bitsPerPixel == 32 && out.width > 0 && out.height > 0 && out.width <= 16384 &&
           out.height <= 16384 && out.bytesPerLine >= out.width * 4 &&
           out.pixelsAt + qsizetype(out.bytesPerLine) * out.height <= size;
}

class TScreenView : public QWidget {
public:
    TScreenView(const QString& path, double scale) : FFile(path), FScale(scale) {}

    bool Open()
    {
        if (!FFile.open(QIODevice::ReadOnly))
            return false;
        FData = FFile.map(0, FFile.size());
        return FData && ReadXwdLayout(FData, FFile.size(), FLayout);
    }

    QSize ScaledSize() const
    {
        return QSize(qRound(FLayout.width * FScale), qRound(FLayout.height * FScale));
    }

    // Takes the screen's pixels when they changed since the last look.
    void Refresh()
    {
        const qsizetype bytes = qsizetype(FLayout.bytesPerLine) * FLayout.height;
        const uchar* pixels = FData + FLayout.pixelsAt;
        if (FLast.size() == bytes && std::memcmp(FLast.constData(), pixels, size_t(bytes)) == 0)
            return;
        FLast = QByteArray(reinterpret_cast<const char*>(pixels), bytes);
        const QImage screen(reinterpret_cast<const uchar*>(FLast.constData()), int(FLayout.width),
                            int(FLayout.height), int(FLayout.bytesPerLine), QImage::Format_RGB32);
        FShown = screen.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (FShown.isNull())
            p.fillRect(rect(), Qt::black);
        else
            p.drawImage(rect(), FShown);
    }

    void resizeEvent(QResizeEvent*) override
    {
        FLast.clear(); // draw again at the new size
        Refresh();
    }

private:
    QFile FFile;
    double FScale;
    uchar* FData = nullptr;
    TXwdLayout FLayout;
    QByteArray FLast;
    QImage FShown;
};

int Usage()
{
    std::fprintf(stderr, "usage: boardview --fbdir DIR [--caption TEXT] [--scale F] [--interval MS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString fbdir, title = QStringLiteral("Табло");
    double scale = 0.5;
    int interval = 100;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--fbdir" && hasValue) fbdir = args[++i];
        else if (args[i] == "--caption" && hasValue) title = args[++i];
        else if (args[i] == "--scale" && hasValue) scale = args[++i].toDouble();
        else if (args[i] == "--interval" && hasValue) interval = args[++i].toInt();
        else return Usage();
    }
    if (fbdir.isEmpty() || scale <= 0 || scale > 1 || interval < 10)
        return Usage();

    const QStringList files = QDir(fbdir).entryList({QStringLiteral("Xvfb_screen*")}, QDir::Files, QDir::Name);
    std::vector<std::unique_ptr<TScreenView>> views;
    const QRect desk = app.primaryScreen() ? app.primaryScreen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    for (const QString& name : files) {
        auto view = std::make_unique<TScreenView>(QDir(fbdir).filePath(name), scale);
        if (!view->Open()) {
            std::fprintf(stderr, "boardview: %s is no 32-bit XWD screen image\n", qPrintable(name));
            return 1;
        }
        view->setWindowTitle(files.size() > 1 ? title + QLatin1Char(' ') + QString::number(views.size() + 1) : title);
        view->resize(view->ScaledSize());
        views.push_back(std::move(view));
    }
    if (views.empty()) {
        std::fprintf(stderr, "boardview: no screen image in %s\n", qPrintable(fbdir));
        return 1;
    }
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (auto& v : views)
            v->Refresh();
    });
    timer.start(interval);
    // Side by side at the bottom, frames included (known once shown): the
    // first at the left edge, the last at the right, overlapping a little
    // where the frames make them wider than the desktop.
    auto place = [&] {
        const int n = int(views.size());
        for (int i = 0; i < n; ++i) {
            const QRect frame = views[size_t(i)]->frameGeometry();
            const int room = std::max(0, desk.width() - frame.width());
            const int left = n > 1 ? desk.left() + std::min(i * frame.width(), i * room / (n - 1)) : desk.left();
            views[size_t(i)]->move(left, desk.bottom() + 1 - frame.height());
        }
    };
    for (auto& v : views)
        v->show();
    place();
    QTimer::singleShot(500, place);
    // The run ends the view with the board; a closed window closes the view.
    app.setQuitOnLastWindowClosed(true);
    return app.exec();
}
