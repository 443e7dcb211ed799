#include "runtime/os/lock_file.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace rudivi::os {

namespace {

// fcntl record locks belong to the process, and closing ANY descriptor of the
// file drops them. So this process never opens a file it holds the lock on a
// second time: it remembers the paths it holds and answers from that list.
std::mutex heldMutex;
std::set<QString> heldPaths;

struct flock WholeFileLock(short type)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return fl;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A lock folder of our own: created with mode 0700, and accepted only when it
// is a real folder (no link), owned by this user and closed to everybody else.
// Anything else could let another user hold or fake this program's locks.
bool IsPrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    ::mkdir(name.constData(), 0700); // an existing folder is checked below
    struct stat st = {};
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
           && (st.st_mode & 077) == 0;
}

} // namespace

QString RuntimeFolder()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg)
        return QString::fromLocal8Bit(xdg);
    const QString shared = QStringLiteral("/tmp/rudivi-runtime-%1").arg(::getuid());
    if (IsPrivateFolder(shared))
        return shared;
    const char* home = std::getenv("HOME");
    const QString own = QString::fromLocal8Bit(home && *home ? home : "/") + QStringLiteral("/.rudivi-runtime");
    if (!IsPrivateFolder(own))
        std::fprintf(stderr, "No private folder for lock files: %s is not a folder of this user only\n",
                     QFile::encodeName(own).constData());
    return own;
}

QString FileNameFor(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString name;
    for (const char c : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.'
                           || b == '-' || b == '_';
        if (plain) {
            name += QChar(b);
        } else {
            name += QLatin1Char('%');
            name += QLatin1Char(hex[b >> 4]);
            name += QLatin1Char(hex[b & 15]);
        }
    }
    return name;
}

std::unique_ptr<LockFile> LockFile::Take(const QString& path, const QByteArray& contents)
{
    // Held throughout: two threads of one process would both "win" a record
    // lock, and the loser's close would drop the winner's lock.
    std::lock_guard lock(heldMutex);
    if (heldPaths.count(path))
        return nullptr;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    struct flock fl = WholeFileLock(F_WRLCK);
    if (::fcntl(fd, F_SETLK, &fl) != 0) {
        ::close(fd);
        return nullptr;
    }
    heldPaths.insert(path);
    // The file holds the holder's text (a process id) for people who look.
    if (::ftruncate(fd, 0) == 0)
        WriteAll(fd, contents);
    return std::unique_ptr<LockFile>(new LockFile(path, fd));
}

LockFile::LockFile(QString path, int fd) : path_(std::move(path)), fd_(fd) {}

LockFile::~LockFile()
{
    // The file stays: removing it would let a second holder lock a new file
    // while a third still locks the removed one.
    std::lock_guard lock(heldMutex);
    ::close(fd_);
    heldPaths.erase(path_);
}

pid_t LockHolder(const QString& path)
{
    std::lock_guard lock(heldMutex);
    if (heldPaths.count(path))
        return ::getpid();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return 0;
    struct flock fl = WholeFileLock(F_WRLCK);
    const int rc = ::fcntl(fd, F_GETLK, &fl);
    ::close(fd);
    if (rc != 0 || fl.l_type == F_UNLCK)
        return 0;
    return fl.l_pid;
}

} // namespace rudivi::os
