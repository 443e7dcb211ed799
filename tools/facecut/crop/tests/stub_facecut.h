#pragma once
// A stand-in Facecut for tests: records its arguments and its folder's mode
// in files outside that folder, then leaves a 240 by 240 picture in
// "cropped_faces"; Write gives it another script.
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace rudivi::facecut::testing {

// A one-colour PNG picture file; false when it cannot be written.
inline bool WritePictureFile(const QString& path, int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

class StubFacecut {
public:
    StubFacecut()
    {
        const QString picture = FDir.filePath("result.png");
        WritePictureFile(picture, 240, 240, Qt::green);
        Write("#!/bin/sh\n"
              "log=" + FDir.filePath("args.txt") + "\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n"
              "stat -c %a \"$2\" > " + FDir.filePath("mode.txt") + "\n"
              "mkdir -p \"$2/cropped_faces\" && cp " + picture + " \"$2/cropped_faces/face.png\"\n");
    }

    void Write(const QString& script)
    {
        QFile stub(Program());
        stub.open(QIODevice::WriteOnly | QIODevice::Truncate);
        stub.write(script.toUtf8());
        stub.close();
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString Program() const { return FDir.filePath("Facecut"); }
    QStringList Arguments() const
    {
        QFile f(FDir.filePath("args.txt"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString FolderMode() const
    {
        QFile f(FDir.filePath("mode.txt"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).trimmed();
    }

private:
    QTemporaryDir FDir;
};

} // namespace rudivi::facecut::testing
