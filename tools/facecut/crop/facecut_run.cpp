/*
 * Crops one picture by running the external Facecut program on a private copy and returning the
 * bytes of the image it leaves. FacecutPath picks the program, FacecutArguments builds its command
 * line, and CropWithFacecut runs it in a temporary folder with a time limit. Each failure returns
 * no value and puts a reason in error.
 */
#include "tools/facecut/crop/facecut_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace rudivi::facecut {

namespace {

const char* const kCroppedFolder = "cropped_faces";
// The name the copied picture gets inside the private folder.
const char* const kPictureName = "photo";

QString ProcessFailure(const QProcess& process)
{
    if (process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("Facecut завершился аварийно");
    return QStringLiteral("Facecut завершился с кодом ") + QString::number(process.exitCode());
}

} // namespace

QString FacecutPath(const QString& programFolder)
{
    // The copy under utils/face is used only when it is executable. Otherwise the program-folder
    // path is returned unchecked, and a missing program shows up when it fails to start.
    const QString inUtils = QDir(programFolder).filePath("utils/face/Facecut");
    if (QFileInfo(inUtils).isExecutable())
        return inUtils;
    return QDir(programFolder).filePath("Facecut");
}

QStringList FacecutArguments(const QString& folder, const QString& fileName, int size)
{
    // The width and height are both size, so the crop is square; the other values are passed as
    // they stand.
    return {"-d", folder, "-f", fileName, "-ex", "60", "-ey", "80", "-noxml",
            "-w", QString::number(size), "-h", QString::number(size)};
}

std::optional<QByteArray> CropWithFacecut(const TFacecut& facecut, const QString& picture, int size,
                                          QString& error)
{
    QTemporaryDir dir; // made with mode 0700, removed with its contents
    if (!dir.isValid()) {
        error = QStringLiteral("Не удалось создать временную папку: ") + dir.errorString();
        return std::nullopt;
    }
    // The folder is set again to owner read, write and search only.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!QFile::copy(picture, dir.filePath(kPictureName))) {
        error = QStringLiteral("Не удалось прочитать файл ") + picture;
        return std::nullopt;
    }

    QProcess process;
    // The program's output goes straight to this process's standard output and error.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(facecut.Program, FacecutArguments(dir.path(), kPictureName, size));
    if (!process.waitForStarted()) {
        error = QStringLiteral("Не удалось запустить ") + facecut.Program;
        return std::nullopt;
    }
    if (!process.waitForFinished(facecut.TimeLimitMs)) {
        // Killing and waiting make sure the process is gone before the temporary folder is
        // removed.
        process.kill();
        process.waitForFinished();
        error = QStringLiteral("Facecut не завершился за отведённое время");
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = ProcessFailure(process);
        return std::nullopt;
    }

    const QDir cropped(dir.filePath(kCroppedFolder));
    // When several files are left, the first in name order is returned.
    const QStringList results = cropped.entryList(QDir::Files, QDir::Name);
    if (results.isEmpty()) {
        error = QStringLiteral("Facecut не оставил обрезанной фотографии");
        return std::nullopt;
    }
    QFile result(cropped.filePath(results.front()));
    if (!result.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Не удалось прочитать файл ") + result.fileName();
        return std::nullopt;
    }
    return result.readAll();
}

} // namespace rudivi::facecut
