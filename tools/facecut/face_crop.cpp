/*
 * Implements the Facecut command. ParseOptions turns the arguments into TOptions. Run reads
 * Folder/File with OpenCV and looks for the largest face with a cascade classifier. It then picks
 * a crop box with FaceBox or, when no face is found, with CentredBox; both end in FitBox, so the
 * box always lies inside the image. The box is scaled to Width x Height and written as the file's
 * stem with ".jpg" into Folder/cropped_faces, with an XML note of both boxes unless -noxml was
 * given. Exit codes 3, 4 and 5 tell an unreadable picture, an unloadable cascade and a failed
 * write apart.
 */
#include "tools/facecut/face_crop.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace rudivi::facecut {

namespace {

namespace fs = std::filesystem;

// The subfolder that callers read the result from.
const char* const kResultFolder = "cropped_faces";

// True only when the whole text is one decimal int. Empty text, "x10", "10x", a leading space or
// an out-of-range number each give false.
bool ParseInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// A box of bw x bh around (cx, cy), moved and shrunk (keeping its aspect) so
// that it lies inside the image.
TBox FitBox(double cx, double cy, double bw, double bh, int imageWidth, int imageHeight)
{
    // The aspect is taken before any shrinking, so both clamps keep it. For example, 300x200 in a
    // 150x120 image becomes 150x100, which already fits in height.
    const double aspect = bw / bh;
    if (bw > imageWidth) {
        bw = imageWidth;
        bh = bw / aspect;
    }
    if (bh > imageHeight) {
        bh = imageHeight;
        bw = bh * aspect;
    }
    TBox box;
    // Rounding may not give zero or exceed the image, so each side stays within 1..image side.
    // That also keeps the upper bounds of the clamps below from going negative.
    box.Width = std::max(1, static_cast<int>(std::lround(bw)));
    box.Height = std::max(1, static_cast<int>(std::lround(bh)));
    box.Width = std::min(box.Width, imageWidth);
    box.Height = std::min(box.Height, imageHeight);
    // The box is centred on (cx, cy), then pushed back inside. For example, a 200-wide box centred
    // at 50 would start at -50 and is clamped to 0.
    box.X = std::clamp(static_cast<int>(std::lround(cx - box.Width / 2.0)), 0, imageWidth - box.Width);
    box.Y = std::clamp(static_cast<int>(std::lround(cy - box.Height / 2.0)), 0, imageHeight - box.Height);
    return box;
}

// Returns nullopt only when the cascade cannot be loaded. "No face found" is an empty TBox with
// Width 0, which Run tells apart by its width. Detection runs on a histogram-equalised grey copy,
// with a smallest face of a tenth of the shorter side but at least 24 px; for example, a 400x100
// picture gives max(24, 10) = 24.
std::optional<TBox> LargestFace(const cv::Mat& image, const std::string& cascadeFile, std::string& error)
{
    cv::CascadeClassifier cascade;
    if (!cascade.load(cascadeFile)) {
        error = "cannot load the face cascade " + cascadeFile;
        return std::nullopt;
    }
    cv::Mat gray;
    cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(gray, gray);
    const int minSide = std::max(24, std::min(image.cols, image.rows) / 10);
    std::vector<cv::Rect> faces;
    cascade.detectMultiScale(gray, faces, 1.1, 4, 0, cv::Size(minSide, minSide));
    if (faces.empty())
        return TBox{};
    // Largest by area. On a tie, max_element keeps the first one found.
    const auto largest = std::max_element(faces.begin(), faces.end(),
                                          [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });
    return TBox{largest->x, largest->y, largest->width, largest->height};
}

// found is 0 for an empty face box (the centred case), and the face's attributes are then all
// zero.
void WriteXml(const fs::path& file, const TBox& face, const TBox& crop)
{
    std::ofstream out(file);
    out << "<?xml version=\"1.0\"?>\n<facecut>\n"
        << "  <face found=\"" << (face.Width > 0 ? 1 : 0) << "\" x=\"" << face.X << "\" y=\"" << face.Y
        << "\" width=\"" << face.Width << "\" height=\"" << face.Height << "\"/>\n"
        << "  <crop x=\"" << crop.X << "\" y=\"" << crop.Y << "\" width=\"" << crop.Width << "\" height=\""
        << crop.Height << "\"/>\n</facecut>\n";
}

} // namespace

// -noxml is the one option without a value. Every other option takes the next argument as its
// value, even one starting with '-', and a later repeat overrides an earlier one. Because the
// value is checked first, a trailing unknown option such as "-z" is reported as a missing value.
// The cascade defaults to the built-in RUDIVI_FACECUT_CASCADE unless -cascade is given.
std::optional<TOptions> ParseOptions(const std::vector<std::string>& args, std::string& error)
{
    TOptions options;
    options.Cascade = RUDIVI_FACECUT_CASCADE;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-noxml") {
            options.WriteXml = false;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = "missing value after " + arg;
            return std::nullopt;
        }
        // The pre-increment consumes the value, so the loop's ++i moves on to the next option.
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "-d")
            options.Folder = value;
        else if (arg == "-f")
            options.File = value;
        else if (arg == "-cascade")
            options.Cascade = value;
        else if (arg == "-ex")
            ok = ParseInt(value, options.ExtendX) && options.ExtendX >= 0;
        else if (arg == "-ey")
            ok = ParseInt(value, options.ExtendY) && options.ExtendY >= 0;
        else if (arg == "-w")
            ok = ParseInt(value, options.Width) && options.Width > 0;
        else if (arg == "-h")
            ok = ParseInt(value, options.Height) && options.Height > 0;
        else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        // ok is false only for -ex/-ey below 0, -w/-h of 0 or less, or text that is not a whole
        // number.
        if (!ok) {
            error = "bad value " + value + " for " + arg;
            return std::nullopt;
        }
    }
    // A given -w or -h must be positive, so a Width or Height of 0 here means the option never
    // appeared. -d and -f are required too.
    if (options.Folder.empty() || options.File.empty() || options.Width == 0 || options.Height == 0) {
        error = "usage: Facecut -d folder -f file [-ex percent] [-ey percent] [-noxml] -w width -h height";
        return std::nullopt;
    }
    return options;
}

// Worked through: a 100x100 face at (100,100) with 60 and 80 percent gives 160x180. For a square
// target, 160/180 < 1, so the width grows to 180. Centred at (150,150), that gives
// {60,60,180,180}.
TBox FaceBox(TBox face, int extendX, int extendY, int width, int height, int imageWidth, int imageHeight)
{
    double bw = face.Width * (100.0 + extendX) / 100.0;
    double bh = face.Height * (100.0 + extendY) / 100.0;
    const double aspect = static_cast<double>(width) / height;
    // Only the side that is too short for the target aspect grows. The face box, once widened, is
    // never cut here; only FitBox shrinks it.
    if (bw / bh < aspect)
        bw = bh * aspect;
    else
        bh = bw / aspect;
    return FitBox(face.X + face.Width / 2.0, face.Y + face.Height / 2.0, bw, bh, imageWidth, imageHeight);
}

// Starts at the full image width with the height set by the aspect, and lets FitBox shrink it. For
// example, 200x100 in 300x300 gives 300x150 centred at y 150, so {0,75,300,150}. A square target
// in 400x100 starts at 400x400 and shrinks to 100x100 at x 150.
TBox CentredBox(int width, int height, int imageWidth, int imageHeight)
{
    const double bw = imageWidth;
    const double bh = bw * height / width;
    return FitBox(imageWidth / 2.0, imageHeight / 2.0, bw, bh, imageWidth, imageHeight);
}

int Run(const TOptions& options, std::string& error)
{
    const fs::path folder(options.Folder);
    const fs::path source = folder / options.File;
    // IMREAD_COLOR gives a three-channel BGR image, which the BGR-to-grey conversion in
    // LargestFace expects. The picture is recognised by its content, so a name such as "photo.tmp"
    // still reads.
    const cv::Mat image = cv::imread(source.string(), cv::IMREAD_COLOR);
    if (image.empty()) {
        error = "cannot read the picture " + source.string();
        return 3;
    }
    const std::optional<TBox> face = LargestFace(image, options.Cascade, error);
    // LargestFace has already put the reason into error.
    if (!face)
        return 4;
    const TBox crop = face->Width > 0
        ? FaceBox(*face, options.ExtendX, options.ExtendY, options.Width, options.Height, image.cols, image.rows)
        : CentredBox(options.Width, options.Height, image.cols, image.rows);

    cv::Mat result;
    // FitBox keeps crop inside the image, so the region of interest is valid. INTER_AREA averages
    // pixels when shrinking.
    cv::resize(image(cv::Rect(crop.X, crop.Y, crop.Width, crop.Height)), result,
               cv::Size(options.Width, options.Height), 0, 0, cv::INTER_AREA);
    const fs::path results = folder / kResultFolder;
    std::error_code ec;
    // The error_code form keeps a failure from throwing. A folder that cannot be made then shows
    // up as the write failure, code 5.
    fs::create_directories(results, ec);
    // The stem drops the extension, so "photo.tmp" becomes cropped_faces/photo.jpg. The output is
    // JPEG whatever the input was.
    const std::string stem = fs::path(options.File).stem().string();
    const fs::path target = results / (stem + ".jpg");
    if (!cv::imwrite(target.string(), result)) {
        error = "cannot write " + target.string();
        return 5;
    }
    // The XML is written only after the JPEG succeeded, under the same stem.
    if (options.WriteXml)
        WriteXml(results / (stem + ".xml"), *face, crop);
    return 0;
}

} // namespace rudivi::facecut
