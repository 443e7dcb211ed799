#pragma once
// Running Facecut on a picture: the programs that crop portraits around the
// face (the Server's deputy card form, Invite's guest dialog) share this.
// The picture is copied into a private temporary folder of this run alone,
// Facecut gets its arguments as a list (a folder with blanks stays one
// argument), and the folder with everything in it is removed afterwards, so
// another run's "cropped_faces" is never read and nothing outside the
// private folder is ever deleted.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace rudivi::facecut {

// Facecut beside the program: utils/face/Facecut under the program folder,
// or the program folder itself when that is where it is.
QString FacecutPath(const QString& programFolder);

// Facecut's command line for a picture in a folder.
QStringList FacecutArguments(const QString& folder, const QString& fileName, int size);

struct TFacecut {
    QString Program;
    int TimeLimitMs = 60000;
};

// Copies the picture into a private temporary folder (mode 0700), runs
// Facecut on it with its argument list and the time limit, and returns the
// first picture it left in "cropped_faces". The folder and everything in it
// is gone when this returns. Nothing, with the reason in `error`, when the
// tool is missing, fails, runs over its time or leaves no picture.
std::optional<QByteArray> CropWithFacecut(const TFacecut& facecut, const QString& picture, int size,
                                          QString& error);

} // namespace rudivi::facecut
