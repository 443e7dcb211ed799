#pragma once
// What the deputy card form decides, without widgets: when "Готово" may be
// pressed, and the portrait sizes it asks Facecut for.
#include "server/store/deputies.h"
#include "tools/facecut/crop/facecut_run.h"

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

// Facecut's run is shared with Invite (tools/facecut/crop).
using facecut::CropWithFacecut;
using facecut::FacecutArguments;
using facecut::FacecutPath;
using facecut::TFacecut;

} // namespace rudivi::server
