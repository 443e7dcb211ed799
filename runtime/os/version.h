#pragma once
// The program's file version, compiled in from the build (the original read it
// from the executable's version resource).
#include <QString>

namespace rudivi::os {

struct FileVersion {
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
};

FileVersion ProgramVersion();

} // namespace rudivi::os
