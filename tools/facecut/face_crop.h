#pragma once
// The cropping of Facecut: the command line, the box around a face and the
// centred box when no face is found.
#include <optional>
#include <string>
#include <vector>

namespace rudivi::facecut {

struct TBox {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TBox&, const TBox&) = default;
};

// The command line: -d folder -f file [-ex percent] [-ey percent] [-noxml]
// -w width -h height [-cascade file].
struct TOptions {
    std::string Folder;
    std::string File;
    int ExtendX = 0;
    int ExtendY = 0;
    bool WriteXml = true;
    int Width = 0;
    int Height = 0;
    std::string Cascade;
};

// The options, or an error text in `error`.
std::optional<TOptions> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The face box widened by extendX and extendY percent of its size (half on
// each side), grown to the aspect of width x height, and moved and shrunk to
// fit an image of imageWidth x imageHeight.
TBox FaceBox(TBox face, int extendX, int extendY, int width, int height, int imageWidth, int imageHeight);

// The largest box of the aspect width x height centred in the image.
TBox CentredBox(int width, int height, int imageWidth, int imageHeight);

// Reads Folder/File, crops it around its largest face (or centred), scales
// it to Width x Height and writes it into Folder/cropped_faces. 0 on success,
// otherwise an exit code with the reason in `error`.
int Run(const TOptions& options, std::string& error);

} // namespace rudivi::facecut
