#include "runtime/os/file_mapping.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rudivi::os {

namespace {

// Opens the object, creating it when missing. `created` tells which happened.
int OpenOrCreate(const std::string& objectName, bool& created)
{
    for (;;) {
        int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            created = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        fd = shm_open(objectName.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd >= 0) {
            created = false;
            return fd;
        }
        if (errno != ENOENT)
            return -1;
        // Removed between the two calls: try to create it again.
    }
}

// A new object gets exactly mode 0600 whatever the umask; an object of any
// size is grown (never shrunk) to the size asked for. Growth reads as zeros.
int PrepareObject(int fd, bool created, std::size_t size)
{
    if (created && fchmod(fd, 0600) != 0)
        return errno;
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return errno;
    if (static_cast<std::size_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0)
        return errno;
    return 0;
}

} // namespace

std::string FileMappingObjectName(const std::string& name)
{
    return "/" + name;
}

int OpenFileMapping(const std::string& name, std::size_t size, FileMapping& out)
{
    if (name.empty() || name.find('/') != std::string::npos || size == 0)
        return EINVAL;
    bool created = false;
    const int fd = OpenOrCreate(FileMappingObjectName(name), created);
    if (fd < 0)
        return errno;
    int error = PrepareObject(fd, created, size);
    void* memory = MAP_FAILED;
    if (error == 0) {
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED)
            error = errno;
    }
    close(fd);
    if (error != 0)
        return error;
    out.memory = memory;
    out.size = size;
    return 0;
}

int CloseFileMapping(FileMapping& mapping)
{
    if (!mapping.memory)
        return 0;
    const int result = munmap(mapping.memory, mapping.size);
    mapping.memory = nullptr;
    mapping.size = 0;
    return result == 0 ? 0 : errno;
}

} // namespace rudivi::os
