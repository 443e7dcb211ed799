#pragma once
// TCustomGlassMapA: a control without a window of its own that shows one frame
// of an XDI image set, nine-slice stretched to its size, with a centred
// caption that moves one pixel right and down per frame number.
//
// The control is not opaque: the parent paints beneath it and the frame is
// drawn over that with its transparency (a clear pixel shows the parent
// unchanged, an opaque one the frame's colour). With DisableCapture the
// rectangle is first filled with the parent's background colour.
#include "controls/xdi.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace rudivi::controls {

inline constexpr char kInvalidFormat[] = "Invalid format";

class TCustomGlassMapA : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TCustomGlassMapA*)>;
    using TDrawLayerEvent = std::function<void(const QImage& frame, QPainter& canvas)>;
    // sender, the decoded frame buffer (W x H x 4 bytes)
    using TMyNotifyEvent2 = std::function<void(TCustomGlassMapA*, QByteArray*)>;

    explicit TCustomGlassMapA(QWidget* parent = nullptr);

    // The image set. A set that is not a whole, sound XDI set is answered with
    // "Invalid format" and changes nothing; false then.
    bool SetXDI(const QByteArray& set);
    QByteArray XDI() const;
    // The form's "Size" property: an int32 length, then the set (length 0:
    // no set).
    bool ReadSizeProperty(const QByteArray& property);
    QByteArray WriteSizeProperty() const;
    // A "Size" property shipped as a Qt resource.
    bool LoadFromResource(const QString& path);
    bool LoadFromFile(const QString& fileName);
    void ClearBitmap();
    bool HasSet() const { return Fok; }

    virtual void SetFrame(int Value);
    int Frame() const { return FFrameIdx; }
    int FrameCount() const { return FFrameCnt; }
    void FrameIndex(int value);
    void NextFrame();
    void BackFrame();
    int ResetFrame() const { return FReset; }
    void SetResetFrame(int value) { FReset = value; }

    int MarginHorz() const { return FMarginHorz; }
    void SetMarginHorz(int value) { FMarginHorz = value; }
    int MarginVert() const { return FMarginVert; }
    void SetMarginVert(int value) { FMarginVert = value; }
    bool DisableCapture() const { return FDisableCapture; }
    void SetDisableCapture(bool value) { FDisableCapture = value; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);

    virtual QString GetVersion() const;
    QString Version() const { return GetVersion(); }

    // Moves and sizes the control; while a set is loaded a side is kept to
    // the frame's unless its margin is set and the asked side is at least
    // the frame's.
    void SetBounds(int left, int top, int width, int height);
    QSize ForcedSize(QSize asked) const;
    // Where the caption is drawn at the current frame.
    QRect CaptionRect() const;
    // The current frame scaled to the control's size (premultiplied).
    const QImage& FrameBitmap() const { return FFrameBitmap; }

    TNotifyEvent OnPaint;
    TDrawLayerEvent OnDrawLayer;
    TMyNotifyEvent2 OnPrepare;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    int CaptionFlags() const;

private:
    bool TakeSet(const QByteArray& set);
    void RefuseSet();
    void RebuildFrameBitmap();
    void DecodeCurrentFrame();

    bool FDisableCapture = false;
    QImage FFrameBitmap;           // the scaled frame, the control's size
    QImage FGlass;                 // the current frame, W x H, ready to draw
    std::optional<TXdiSet> FStreamXDI;
    QByteArray FStreamFrame;       // the decoded frame buffer
    int FFrameIdx = 1;
    int FrameWidth = 160;
    int FrameHeight = 120;
    int FFrameCnt = 0;
    int Falg = 0;
    bool Fok = false;
    bool FBadFrameLogged = false;
    int FReset = 0;
    int FMarginHorz = 0;
    int FMarginVert = 0;
    QString FCaption;
    bool FWordWrap = true;
};

} // namespace rudivi::controls
