/*
 * Shows one frame of an image set, stretched to the widget's size. TakeSet parses a set, copies
 * its frame size, count and coding, and resets the cached frame. It forces the widget size and
 * shows frame 1. A set that fails to parse changes nothing, and RefuseSet reports it. SetFrame
 * decodes the chosen frame into FStreamFrame and FGlass. RebuildFrameBitmap then nine-slices
 * FGlass to the widget size, and resizes repeat only this last step. paintEvent draws the bitmap,
 * the caption and then OnPaint.
 */
#include "controls/forms/glass_map.h"

#include "runtime/platform_errors.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"

#include <QFile>
#include <QPainter>
#include <QResizeEvent>

namespace rudivi::controls {

TCustomGlassMapA::TCustomGlassMapA(QWidget* parent) : QWidget(parent)
{
    // Drawn over whatever the parent paints beneath it.
    setAttribute(Qt::WA_NoSystemBackground, false);
    setAutoFillBackground(false);
}

QString TCustomGlassMapA::GetVersion() const
{
    return QStringLiteral("GlassMapA 1.2");
}

// ---- the image set ------------------------------------------------------------

bool TCustomGlassMapA::SetXDI(const QByteArray& set)
{
    // TakeSet returns false before it touches any field, so the previous set, frame and size
    // remain.
    if (!TakeSet(set)) {
        RefuseSet();
        return false;
    }
    return true;
}

QByteArray TCustomGlassMapA::XDI() const
{
    return FStreamXDI ? FStreamXDI->Bytes() : QByteArray();
}

bool TCustomGlassMapA::ReadSizeProperty(const QByteArray& property)
{
    const std::optional<QByteArray> set = controls::ReadSizeProperty(property);
    // An empty result means success with the current set kept, while nullopt means a fault.
    if (set && set->isEmpty())
        return true; // the form stored no set
    if (!set || !TakeSet(*set)) {
        RefuseSet();
        return false;
    }
    return true;
}

QByteArray TCustomGlassMapA::WriteSizeProperty() const
{
    return SizeProperty(XDI());
}

bool TCustomGlassMapA::LoadFromResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        WriteLog(QStringLiteral("Набор изображений стекла %1 не прочитан: %2").arg(path, FileErrorText(file)));
        RefuseSet();
        return false;
    }
    return ReadSizeProperty(file.readAll());
}

bool TCustomGlassMapA::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened only shows its error text, whereas a failed resource is also
    // logged and refused.
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(QStringLiteral("%1: %2").arg(fileName, FileErrorText(file)), TMsgKind::Error);
        return false;
    }
    return SetXDI(file.readAll());
}

void TCustomGlassMapA::ClearBitmap()
{
    // Only the flag is cleared, so painting skips the image, SetFrame stops decoding and
    // ForcedSize stops forcing; the next TakeSet turns it on again.
    Fok = false;
    update();
}

void TCustomGlassMapA::RefuseSet()
{
    ShowMessage(QString::fromLatin1(kInvalidFormat), TMsgKind::Error);
}

bool TCustomGlassMapA::TakeSet(const QByteArray& bytes)
{
    std::optional<TXdiSet> set = TXdiSet::Parse(bytes);
    if (!set)
        return false;
    FStreamXDI = std::move(set);
    FrameWidth = FStreamXDI->Width();
    FrameHeight = FStreamXDI->Height();
    FFrameCnt = FStreamXDI->FrameCount();
    Falg = FStreamXDI->Coding();
    Fok = true;
    // The new set's first frame fault is logged again, and later faults are not.
    FBadFrameLogged = false;
    FStreamFrame.clear();
    FGlass = QImage();
    // Without this reset SetFrame(1) would be ignored when the previous set was also on frame 1.
    FFrameIdx = 0; // so that frame 1 is shown anew
    const QSize size = ForcedSize(this->size());
    // The size is forced before frame 1 is decoded, so the first bitmap is built at the final
    // size.
    if (size != this->size())
        resize(size);
    SetFrame(1);
    return true;
}

// ---- frames -------------------------------------------------------------------

void TCustomGlassMapA::SetFrame(int Value)
{
    if (Value < 1 || Value > FFrameCnt || Value == FFrameIdx)
        return;
    FFrameIdx = Value;
    // Without a set the index still moves and the widget repaints, but no frame is decoded.
    if (Fok) {
        DecodeCurrentFrame();
        RebuildFrameBitmap();
    }
    update();
}

void TCustomGlassMapA::FrameIndex(int value)
{
    SetFrame(value);
}

void TCustomGlassMapA::NextFrame()
{
    // Both moves wrap: from the last frame to 1, and backwards from 1 to the last frame.
    SetFrame(FFrameIdx >= FFrameCnt ? 1 : FFrameIdx + 1);
}

void TCustomGlassMapA::BackFrame()
{
    SetFrame(FFrameIdx <= 1 ? FFrameCnt : FFrameIdx - 1);
}

void TCustomGlassMapA::DecodeCurrentFrame()
{
    QByteArray frame;
    const TFrameFault fault = DecodeFrame(*FStreamXDI, FFrameIdx, frame);
    // FFrameIdx has already moved, so the index no longer matches the old image, which is still
    // rebuilt and shown.
    if (fault != TFrameFault::None) {
        // The previous frame stays on the control.
        if (!FBadFrameLogged)
            WriteLog(QStringLiteral("Набор изображений стекла: кадр %1 не показан: %2")
                         .arg(FFrameIdx)
                         .arg(FrameFaultText(fault)));
        FBadFrameLogged = true;
        return;
    }
    FStreamFrame = std::move(frame);
    FGlass = GlassPicture(FramePicture(FStreamFrame, FrameWidth, FrameHeight));
}

void TCustomGlassMapA::RebuildFrameBitmap()
{
    if (FGlass.isNull() || width() <= 0 || height() <= 0) {
        FFrameBitmap = QImage();
        return;
    }
    FFrameBitmap = NineSlice(FGlass, size(), FMarginHorz, FMarginVert);
    // OnPrepare gets the decoded bytes after every rebuild, resizes included, not only after a
    // frame change.
    if (OnPrepare)
        OnPrepare(this, &FStreamFrame);
}

// ---- size -----------------------------------------------------------------------

QSize TCustomGlassMapA::ForcedSize(QSize asked) const
{
    if (!Fok)
        return asked;
    QSize size = asked;
    // With a 64x32 frame, FMarginHorz 8 and FMarginVert 0, a request of 100x50 becomes 100x32 and
    // 40x50 becomes 64x32.
    if (FMarginHorz == 0 || asked.width() < FrameWidth)
        size.setWidth(FrameWidth);
    if (FMarginVert == 0 || asked.height() < FrameHeight)
        size.setHeight(FrameHeight);
    return size;
}

void TCustomGlassMapA::SetBounds(int left, int top, int width, int height)
{
    setGeometry(QRect(QPoint(left, top), ForcedSize(QSize(width, height))));
    // A hidden control gets its resize event only when shown.
    if (Fok && FFrameBitmap.size() != size())
        RebuildFrameBitmap();
}

void TCustomGlassMapA::resizeEvent(QResizeEvent* event)
{
    const QSize forced = ForcedSize(event->size());
    if (forced != event->size()) {
        // No rebuild happens here; it waits for the resize event that carries the allowed size.
        resize(forced); // a layout asked for a size the set does not allow
        return;
    }
    if (Fok)
        RebuildFrameBitmap();
    update();
}

// ---- painting ------------------------------------------------------------------

void TCustomGlassMapA::SetCaption(const QString& value)
{
    if (value == FCaption)
        return;
    FCaption = value;
    // Assistive technology names the control by what it shows.
    setAccessibleName(value);
    update();
}

void TCustomGlassMapA::SetWordWrap(bool value)
{
    if (value == FWordWrap)
        return;
    FWordWrap = value;
    update();
}

int TCustomGlassMapA::CaptionFlags() const
{
    return Qt::AlignHCenter | Qt::AlignTop | (FWordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
}

QRect TCustomGlassMapA::CaptionRect() const
{
    const int w = width(), h = height();
    // For a 120x40 widget on frame 3 with text 16 high: left 13, top 3+12-4=11, width 110-13=97.
    const QRect measure(10, 0, w - 20, h);
    const int textHeight = fontMetrics().boundingRect(measure, CaptionFlags(), FCaption).height();
    const int left = FFrameIdx + 10;
    const int top = FFrameIdx + (h - textHeight) / 2 - 4;
    return QRect(left, top, (w - 10) - left, textHeight);
}

void TCustomGlassMapA::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (Fok && !FFrameBitmap.isNull()) {
        // The parent's background colour is filled first, so only that colour shows through
        // translucent pixels.
        if (FDisableCapture && parentWidget())
            painter.fillRect(rect(), parentWidget()->palette().color(parentWidget()->backgroundRole()));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(0, 0, FFrameBitmap);
        if (OnDrawLayer)
            OnDrawLayer(FFrameBitmap, painter);
    }
    // The caption is drawn even when no set is loaded.
    if (!FCaption.isEmpty()) {
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(CaptionRect(), CaptionFlags(), FCaption);
    }
    if (OnPaint)
        OnPaint(this);
}

} // namespace rudivi::controls
