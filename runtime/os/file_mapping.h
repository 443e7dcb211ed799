#pragma once
// Named memory blocks shared between processes: POSIX shared memory objects
// mapped read-write. A block named "VotingPanels" is the object /VotingPanels
// (on Linux /dev/shm/VotingPanels). A block is zero-filled when it is created
// and readable only by the creating user (mode 0600); the Server and the
// services it starts run as that user.
#include <cstddef>
#include <string>

namespace rudivi::os {

struct FileMapping {
    void* memory = nullptr;
    std::size_t size = 0;
};

// Creates the named block of `size` bytes, or opens it when it exists already
// (growing it to `size` when it is smaller; the grown part reads as zeros), and
// maps all of it. Returns 0 and fills `out`, or the errno of the failing call.
int OpenFileMapping(const std::string& name, std::size_t size, FileMapping& out);

// Unmaps the view. Returns 0 or the errno of the failing call. The object
// itself stays, so that a program started again finds the same block.
int CloseFileMapping(FileMapping& mapping);

// The object name for a block name: "/" in front.
std::string FileMappingObjectName(const std::string& name);

} // namespace rudivi::os
