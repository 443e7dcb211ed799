#pragma once
// PlayVLC: a video stream decoded by libVLC into memory and drawn by the
// board under its texts. The library is loaded at run time (dlopen), so a
// board without it carries on without video. Frames arrive on the library's
// video thread: they are copied into the frame bitmap under a mutex that the
// painter also takes, and the repaint is asked of the main thread by a queued
// call (at most one pending), so no window is touched off the main thread.
#include "displays/boardex/board_painter.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace rudivi::boardex {

inline constexpr char kDefaultVlcLibrary[] = "libvlc.so.5";
// The instance's start options. libVLC 3 takes no program name: it puts its
// own in front and takes every argument that is no option (the library's
// folder, say) as a media to open and preparse.
inline constexpr const char* kVlcOptions[] = {"--intf=dummy", "--ignore-config", "--quiet", "--no-video-title-show",
                                              "--no-video-on-top"};
// Give up waiting for the player to stop after this long.
inline constexpr int kStopPollLimitMs = 2000;

class TPlayVLC : public TFrameSource {
public:
    using TLog = std::function<void(const QString&)>;

    // Made on the main thread; repaint runs there after frames arrive.
    explicit TPlayVLC(std::function<void()> repaint, TLog log = {});
    ~TPlayVLC() override;
    TPlayVLC(const TPlayVLC&) = delete;
    TPlayVLC& operator=(const TPlayVLC&) = delete;

    // The library file to load (tests point it elsewhere).
    void SetLibraryName(const QString& name) { FLibraryName = name; }

    // Loads the library, makes the instance and the frame buffer and bitmap
    // for the rectangle. False only when the library cannot be loaded (or
    // the rectangle is empty); an instance the library refuses leaves
    // PlayVideo doing nothing.
    bool StartVideo(const QRect& rect);
    // Opens the address (UTF-8) and plays into the buffer.
    void PlayVideo(const QString& address);
    // Stops and releases the player; the frame is gone at the next repaint.
    void StopPlayer();
    // Stops everything, releases the instance, unloads the library, frees the
    // buffer and the bitmap.
    void CloseVideo();

    void DrawFrame(QPainter& canvas) override;

    bool FrameReady() const;
    bool Loaded() const { return FLibrary != nullptr; }
    bool HasInstance() const { return FInstance != nullptr; }
    bool HasPlayer() const { return FPlayer != nullptr; }
    QRect VideoRect() const { return FRect; }
    // A copy of the frame bitmap (tests and the benchmark).
    QImage FrameCopy() const;

    // The frame callbacks (public for the library's C callbacks and the
    // benchmark, which feeds frames without a library).
    void* VideoLock(void** planes);
    void VideoDisplay(void* picture);

private:
    struct TApi;
    bool LoadLibrary();
    void UnloadLibrary();
    void Log(const QString& text) const;

    std::function<void()> FRepaint;
    TLog FLog;
    QString FLibraryName = QString::fromLatin1(kDefaultVlcLibrary);
    void* FLibrary = nullptr;
    std::unique_ptr<TApi> FApi;
    void* FInstance = nullptr;
    void* FPlayer = nullptr;
    QRect FRect;
    std::vector<std::uint8_t> FBuffer;
    std::uint8_t* FFramePointer = nullptr;
    mutable std::mutex FFrameLock;
    QImage FFrame;
    bool FFrameReady = false;
    std::atomic<bool> FRepaintPending{false};
    std::unique_ptr<QObject> FMainThread;
};

} // namespace rudivi::boardex
