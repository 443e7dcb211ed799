// Facecut: crops a portrait around its face for the deputy card form.
#include "tools/facecut/face_crop.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

// Exit code 2 means the arguments were refused and 6 an exception escaping Run. Any other nonzero
// code is Run's own, and every nonzero code prints the error.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = rudivi::facecut::ParseOptions(args, error);
    if (!options) {
        std::cerr << "Facecut: " << error << '\n';
        return 2;
    }
    int rc = 0;
    try {
        rc = rudivi::facecut::Run(*options, error);
    } catch (const std::exception& e) {
        error = e.what();
        rc = 6;
    }
    if (rc != 0)
        std::cerr << "Facecut: " << error << '\n';
    return rc;
}
