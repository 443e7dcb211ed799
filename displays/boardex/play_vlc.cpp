/*
 * Plays a network video inside the board through libVLC, which is loaded at run time. LoadLibrary
 * binds the needed entry points with dlsym, StartVideo creates an instance and a frame buffer for
 * the video rectangle, and PlayVideo opens the address with callbacks that decode RV32 frames
 * straight into that buffer. On libVLC's thread, VideoDisplay copies each frame into a QImage
 * under FFrameLock and queues one repaint to the main thread, and DrawFrame paints the latest
 * copy. StopPlayer ends a player, CloseVideo also releases the instance and the buffer, and the
 * destructor runs CloseVideo.
 */
#include "displays/boardex/play_vlc.h"

#include <vlc/vlc.h>

#include <QThread>

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <thread>

namespace rudivi::boardex {

// The entry points the board uses, bound from the loaded library.
struct TPlayVLC::TApi {
    // Each pointer takes the type of the libVLC declaration, so every call through it is checked
    // against the header's signature.
    decltype(&libvlc_new) new_ = nullptr;
    decltype(&libvlc_release) release = nullptr;
    decltype(&libvlc_media_new_location) media_new_location = nullptr;
    decltype(&libvlc_media_player_new_from_media) media_player_new_from_media = nullptr;
    decltype(&libvlc_video_set_callbacks) video_set_callbacks = nullptr;
    decltype(&libvlc_video_set_format) video_set_format = nullptr;
    decltype(&libvlc_media_player_play) media_player_play = nullptr;
    decltype(&libvlc_media_release) media_release = nullptr;
    decltype(&libvlc_media_player_is_playing) media_player_is_playing = nullptr;
    decltype(&libvlc_media_player_stop) media_player_stop = nullptr;
    decltype(&libvlc_media_player_release) media_player_release = nullptr;
};

namespace {

constexpr int kPollMs = 50;
constexpr std::size_t kAlignment = 32;

template <typename F>
bool Bind(void* library, const char* name, F& entry)
{
    // A missing symbol leaves the entry null and fails the bind; the && chain in LoadLibrary stops
    // at the first failure.
    entry = reinterpret_cast<F>(dlsym(library, name));
    return entry != nullptr;
}

void* LockCallback(void* opaque, void** planes)
{
    // The opaque pointer is the TPlayVLC handed to video_set_callbacks in PlayVideo.
    return static_cast<TPlayVLC*>(opaque)->VideoLock(planes);
}

// Nothing to release here, because one buffer serves every frame.
void UnlockCallback(void*, void*, void* const*) {}

void DisplayCallback(void* opaque, void* picture)
{
    static_cast<TPlayVLC*>(opaque)->VideoDisplay(picture);
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

TPlayVLC::TPlayVLC(std::function<void()> repaint, TLog log)
    : FRepaint(std::move(repaint)), FLog(std::move(log)), FMainThread(std::make_unique<QObject>())
{
}

TPlayVLC::~TPlayVLC()
{
    // Stops the player and releases the instance before the repaint target goes away.
    CloseVideo();
    // Repaints still queued must not reach a player that is gone.
    FMainThread.reset();
}

void TPlayVLC::Log(const QString& text) const
{
    if (FLog)
        FLog(text);
}

bool TPlayVLC::LoadLibrary()
{
    // Loading happens once; later calls reuse the bound entry points.
    if (FLibrary)
        return true;
    // RTLD_NOW resolves every symbol at load, so a broken library fails here; RTLD_LOCAL keeps its
    // symbols out of the global namespace.
    void* library = dlopen(FLibraryName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        Log(QStringLiteral("Видео: библиотека %1 не загружена: %2").arg(FLibraryName, QString::fromLocal8Bit(dlerror())));
        return false;
    }
    auto api = std::make_unique<TApi>();
    const bool bound = Bind(library, "libvlc_new", api->new_) && Bind(library, "libvlc_release", api->release) &&
                       Bind(library, "libvlc_media_new_location", api->media_new_location) &&
                       Bind(library, "libvlc_media_player_new_from_media", api->media_player_new_from_media) &&
                       Bind(library, "libvlc_video_set_callbacks", api->video_set_callbacks) &&
                       Bind(library, "libvlc_video_set_format", api->video_set_format) &&
                       Bind(library, "libvlc_media_player_play", api->media_player_play) &&
                       Bind(library, "libvlc_media_release", api->media_release) &&
                       Bind(library, "libvlc_media_player_is_playing", api->media_player_is_playing) &&
                       Bind(library, "libvlc_media_player_stop", api->media_player_stop) &&
                       Bind(library, "libvlc_media_player_release", api->media_player_release);
    if (!bound) {
        Log(QStringLiteral("Видео: в библиотеке %1 нет нужных функций").arg(FLibraryName));
        // When a function is missing, the library is closed and FApi stays unset, so the next call
        // tries to load again.
        dlclose(library);
        return false;
    }
    FLibrary = library;
    FApi = std::move(api);
    return true;
}

void TPlayVLC::UnloadLibrary()
{
    // libVLC's plugins keep threads and handlers of their own in the
    // process; unloading the core under them is not safe, so the loaded
    // library stays mapped until the process ends and is only forgotten.
    FApi.reset();
    FLibrary = nullptr;
}

bool TPlayVLC::StartVideo(const QRect& rect)
{
    FInstance = nullptr;
    FPlayer = nullptr;
    {
        std::lock_guard lock(FFrameLock);
        // No old frame is drawn until the new player delivers one.
        FFrameReady = false;
    }
    if (!LoadLibrary())
        return false;
    // An empty rectangle is refused before any instance is made.
    if (rect.width() <= 0 || rect.height() <= 0)
        return false;
    FInstance = FApi->new_(int(std::size(kVlcOptions)), kVlcOptions);
    // A failed instance is only logged; PlayVideo then does nothing because FInstance is null.
    if (!FInstance)
        Log(QStringLiteral("Видео: библиотека не создала экземпляр"));
    std::lock_guard lock(FFrameLock);
    FRect = rect;
    // Four bytes per pixel plus 32 spare bytes, so the start can move to a 32-byte boundary: 640 x
    // 360 takes 921632 bytes, data 20 bytes past a boundary is advanced 12, and aligned data moves
    // 0.
    const std::size_t bytes = std::size_t(rect.width()) * std::size_t(rect.height()) * 4 + kAlignment;
    FBuffer.assign(bytes, 0);
    const auto start = reinterpret_cast<std::uintptr_t>(FBuffer.data());
    FFramePointer = FBuffer.data() + ((kAlignment - start % kAlignment) % kAlignment);
    // The frame image has the rectangle's size and starts black; it is shown only once FFrameReady
    // is set.
    FFrame = QImage(rect.size(), QImage::Format_RGB32);
    FFrame.fill(Qt::black);
    return true;
}

void TPlayVLC::PlayVideo(const QString& address)
{
    if (!FInstance || !FApi)
        return;
    auto* instance = static_cast<libvlc_instance_t*>(FInstance);
    // libVLC takes the address as UTF-8.
    libvlc_media_t* media = FApi->media_new_location(instance, address.toUtf8().constData());
    if (!media) {
        Log(QStringLiteral("Видео: адрес не открыт: ") + address);
        return;
    }
    libvlc_media_player_t* player = FApi->media_player_new_from_media(media);
    if (player) {
        FPlayer = player;
        FApi->video_set_callbacks(player, LockCallback, UnlockCallback, DisplayCallback, this);
        // A pitch of width x 4 bytes matches the buffer's layout and the row copy in VideoDisplay.
        FApi->video_set_format(player, "RV32", unsigned(FRect.width()), unsigned(FRect.height()),
                               unsigned(FRect.width()) * 4);
        FApi->media_player_play(player);
    }
    // The media is released in every case, since a created player keeps its own reference.
    FApi->media_release(media);
}

void TPlayVLC::StopPlayer()
{
    if (FPlayer && FApi) {
        auto* player = static_cast<libvlc_media_player_t*>(FPlayer);
        // Waits in 50 ms steps, up to kStopPollLimitMs, for the player to report that it stopped,
        // then logs and carries on.
        if (FApi->media_player_is_playing(player) == 1) {
            FApi->media_player_stop(player);
            int waited = 0;
            while (FApi->media_player_is_playing(player) == 1) {
                if (waited >= kStopPollLimitMs) {
                    Log(QStringLiteral("Видео: проигрыватель не остановился за 2 с"));
                    break;
                }
                Pause(kPollMs);
                waited += kPollMs;
            }
        }
        // Stopping also when it reports not playing: the decoder may be
        // opening the stream and would call back into a released player.
        FApi->media_player_stop(player);
        FApi->media_player_release(player);
        FPlayer = nullptr;
        Pause(kPollMs);
    }
    std::lock_guard lock(FFrameLock);
    FFrameReady = false;
}

void TPlayVLC::CloseVideo()
{
    // The player is stopped before the instance it belongs to is released; with no instance, the
    // library is still forgotten and the buffers freed.
    if (FInstance && FApi) {
        StopPlayer();
        FApi->release(static_cast<libvlc_instance_t*>(FInstance));
        FInstance = nullptr;
    }
    UnloadLibrary();
    std::lock_guard lock(FFrameLock);
    FFrameReady = false;
    // shrink_to_fit gives the frame memory back instead of keeping its capacity.
    FBuffer.clear();
    FBuffer.shrink_to_fit();
    FFramePointer = nullptr;
    FFrame = QImage();
}

void* TPlayVLC::VideoLock(void** planes)
{
    // Runs on libVLC's thread without the lock. Every frame is decoded into the same aligned
    // buffer, and the returned pointer comes back to VideoDisplay as picture.
    planes[0] = FFramePointer;
    return FFramePointer;
}

void TPlayVLC::VideoDisplay(void* picture)
{
    {
        std::lock_guard lock(FFrameLock);
        // A frame arriving after CloseVideo, when the image is null, is dropped.
        if (!picture || FFrame.isNull())
            return;
        const auto* source = static_cast<const std::uint8_t*>(picture);
        const std::size_t rowBytes = std::size_t(FFrame.width()) * 4;
        for (int row = 0; row < FFrame.height(); ++row)
            std::memcpy(FFrame.scanLine(row), source + std::size_t(row) * rowBytes, rowBytes);
        FFrameReady = true;
    }
    // Only one repaint is queued at a time, because exchange returns true while one is pending.
    // The flag is cleared before FRepaint runs, so a frame arriving during the repaint queues the
    // next one.
    if (FRepaintPending.exchange(true))
        return;
    // Queued to FMainThread's object, so FRepaint runs on the thread that built the player, not on
    // libVLC's.
    QMetaObject::invokeMethod(
        FMainThread.get(),
        [this] {
            FRepaintPending = false;
            if (FRepaint)
                FRepaint();
        },
        Qt::QueuedConnection);
}

void TPlayVLC::DrawFrame(QPainter& canvas)
{
    std::lock_guard lock(FFrameLock);
    // Nothing is drawn until a frame has arrived since the last start or stop.
    if (FFrameReady)
        canvas.drawImage(FRect.topLeft(), FFrame);
}

bool TPlayVLC::FrameReady() const
{
    std::lock_guard lock(FFrameLock);
    return FFrameReady;
}

QImage TPlayVLC::FrameCopy() const
{
    std::lock_guard lock(FFrameLock);
    // A deep copy, so the caller holds pixels that later frames do not change.
    return FFrame.copy();
}

} // namespace rudivi::boardex
