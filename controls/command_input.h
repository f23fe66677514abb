#pragma once

#include <QChar>
#include <QString>
#include <Qt>

#include "input_codes.h"

namespace controls {

// The access key a caption marks with "&", lower case, or a null QChar.
QChar AccessKeyFromCaption(const QString& caption);

// The caption as assistive tools should read it: "&" markers removed, "&&" as "&".
QString CaptionWithoutMarkers(const QString& caption);

}  // namespace controls
