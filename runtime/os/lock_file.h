#pragma once
// Lock files in the user's runtime folder: an exclusive fcntl record lock on a
// file, held for as long as the holder lives. The kernel drops the lock when
// the holding process dies, so a lock never outlives its program, and the
// kernel also tells who holds it.
#include <QByteArray>
#include <QString>

#include <memory>
#include <sys/types.h>

namespace rudivi::os {

// The user's runtime folder: $XDG_RUNTIME_DIR, or a private folder of the user
// under /tmp (mode 0700) when the session gives none.
QString RuntimeFolder();

// A file name made from any text: letters, digits, '.', '-' and '_' stay, every
// other byte of the text's UTF-8 form is written as %XX, so that no text can
// leave the folder or clash with another.
QString FileNameFor(const QString& text);

class LockFile {
public:
    // Takes the lock on path (the file is made with mode 0600 when missing) and
    // writes contents into the file. Null when another process holds it, when
    // this process already holds it, or when the file cannot be opened.
    static std::unique_ptr<LockFile> Take(const QString& path, const QByteArray& contents);
    ~LockFile();

    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    const QString& Path() const { return path_; }

private:
    LockFile(QString path, int fd);
    QString path_;
    int fd_;
};

// The process id of the lock's holder, as the kernel reports it; 0 when no
// process holds the lock or the file does not exist. A lock this process holds
// itself gives its own id (and is not disturbed by the question).
pid_t LockHolder(const QString& path);

} // namespace rudivi::os
