#pragma once
// What the deputy card form decides, without widgets: when "Готово" may be
// pressed, and the run of Facecut that crops a portrait around the face.
#include "server/store/deputies.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace rudivi::server {

// "Готово": a card and a convocation other than 0, the three names, and both
// portraits holding a picture.
bool DetailReady(const TDeputyForm& form);

// Portrait sizes Facecut is asked for.
inline constexpr int kPortraitSize = 240;
inline constexpr int kBigPortraitSize = 700;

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

} // namespace rudivi::server
