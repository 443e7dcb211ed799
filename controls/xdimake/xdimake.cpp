// xdimake: the project's own maker of XDI image sets.
//   xdimake [--form] OUT.xdi F1.png ... Fn.png   a set from RGBA frames of one size
//   xdimake [--form] OUT.xdi --button W H N COLOUR [MARGIN]   the standard glass
//                                                button (its light band inside a
//                                                vertical nine-slice MARGIN)
//   xdimake --extract SET DIR                    the frames back as DIR/frameK.png
// --form writes the form's "Size" property (an int32 length, then the set).
#include "controls/xdi.h"
#include "controls/xdimake/glass_art.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>

#include <cstdio>
#include <optional>

using namespace rudivi::controls;

namespace {

// Prints the message with the tool's prefix on standard error and returns exit status 1, so
// callers can return its result directly.
int Fail(const QString& text)
{
    std::fprintf(stderr, "xdimake: %s\n", qPrintable(text));
    return 1;
}

// Exit status 2 keeps a wrong command line apart from a failed run, which returns 1.
int Usage()
{
    std::fprintf(stderr,
                 "usage: xdimake [--form] OUT.xdi F1.png ... Fn.png\n"
                 "       xdimake [--form] OUT.xdi --button W H N COLOUR [MARGIN]\n"
                 "       xdimake --extract SET DIR\n");
    return 2;
}

bool WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    // Succeeds only when the file opens, every byte is written and the flush succeeds, so a short
    // write counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Accepts a decimal integer only within low..high inclusive; for example "0" with low 1 gives
// nullopt, and so does "12abc".
std::optional<int> Number(const QString& text, int low, int high)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high)
        return std::nullopt;
    return n;
}

// Every frame must have the first frame's size, because EncodeXdi takes one width and height for
// the whole set; with form set, the encoded set is wrapped by SizeProperty before it is written.
int Make(const QString& out, const std::vector<QImage>& images, bool form)
{
    if (images.empty())
        return Fail(QStringLiteral("no frames"));
    const QSize size = images.front().size();
    std::vector<QByteArray> frames;
    for (const QImage& image : images) {
        // A frame of another size stops the run before WriteFile is called, so no partial output
        // file is made.
        if (image.size() != size)
            return Fail(QStringLiteral("the frames differ in size"));
        frames.push_back(FrameFromRgba(image));
    }
    const QByteArray set = EncodeXdi(size.width(), size.height(), frames);
    if (!WriteFile(out, form ? SizeProperty(set) : set))
        return Fail(QStringLiteral("cannot write %1").arg(out));
    return 0;
}

int MakeFromPngs(const QString& out, const QStringList& pngs, bool form)
{
    std::vector<QImage> images;
    for (const QString& png : pngs) {
        // A missing or unreadable file gives a null image.
        QImage image(png);
        if (image.isNull())
            return Fail(QStringLiteral("cannot read %1").arg(png));
        images.push_back(image);
    }
    return Make(out, images, form);
}

int MakeButton(const QString& out, const QStringList& args, bool form)
{
    // Four arguments are W H N COLOUR; a fifth is MARGIN, which otherwise defaults to 0.
    if (args.size() != 4 && args.size() != 5)
        return Usage();
    const auto w = Number(args[0], 1, kXdiMaxSide);
    const auto h = Number(args[1], 1, kXdiMaxSide);
    // The frame count is capped at 100, and the sides at kXdiMaxSide.
    const auto n = Number(args[2], 1, 100);
    const QColor colour = QColor::fromString(args[3]);
    const auto margin = args.size() == 5 ? Number(args[4], 0, kXdiMaxSide) : std::optional<int>(0);
    // All fields are checked together, so one message covers any bad one.
    if (!w || !h || !n || !colour.isValid() || !margin)
        return Fail(QStringLiteral("bad button W H N COLOUR [MARGIN]"));
    return Make(out, DrawGlassButton(*w, *h, *n, colour, *margin), form);
}

int Extract(const QString& from, const QString& dir)
{
    QFile file(from);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1").arg(from));
    QByteArray bytes = file.readAll();
    // A bare set starts with "XM". Anything else is tried as a form's Size property and unwrapped;
    // if that fails too, the bytes are kept as they are and Parse reports the error.
    if (!bytes.startsWith("XM"))
        if (const std::optional<QByteArray> inner = ReadSizeProperty(bytes))
            bytes = *inner;
    const std::optional<TXdiSet> set = TXdiSet::Parse(bytes);
    if (!set)
        return Fail(QStringLiteral("%1: not an image set").arg(from));
    if (!QDir().mkpath(dir))
        return Fail(QStringLiteral("cannot make %1").arg(dir));
    // Frames are numbered from 1, as in DecodeFrame's index and the frameK.png names. The first
    // bad frame stops the run and leaves the PNGs already written in place.
    for (int k = 1; k <= set->FrameCount(); ++k) {
        QByteArray frame;
        const TFrameFault fault = DecodeFrame(*set, k, frame);
        if (fault != TFrameFault::None)
            return Fail(QStringLiteral("frame %1: %2").arg(k).arg(FrameFaultText(fault)));
        const QString name = QDir(dir).filePath(QStringLiteral("frame%1.png").arg(k));
        if (!RgbaFromFrame(frame, set->Width(), set->Height()).save(name, "PNG"))
            return Fail(QStringLiteral("cannot write %1").arg(name));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Drops the program's own name.
    QStringList args = app.arguments().mid(1);
    // --extract is recognised only as exactly three arguments and before --form is looked at, so
    // "--form --extract ..." goes down the make paths.
    if (args.size() == 3 && args[0] == QLatin1String("--extract"))
        return Extract(args[1], args[2]);
    const bool form = !args.isEmpty() && args[0] == QLatin1String("--form");
    if (form)
        args.removeFirst();
    // OUT and at least one more argument are required.
    if (args.size() < 2)
        return Usage();
    const QString out = args.takeFirst();
    // --button must come right after OUT; any other arguments are PNG file names, taken in frame
    // order.
    if (args[0] == QLatin1String("--button"))
        return MakeButton(out, args.mid(1), form);
    return MakeFromPngs(out, args, form);
}
