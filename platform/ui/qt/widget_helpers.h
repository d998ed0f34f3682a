// Conversions from the model's resources and texts to Qt's.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>
#include <string>

#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"

namespace hestora::ui {

// Null pixmap for no bitmap or one that cannot be decoded.
QPixmap LoadPixmap(HBITMAP bitmap);
// Line breaks as a static control shows them: a carriage return alone breaks the line too.
QString DisplayText(const std::string& text);
// The font a LOGFONT describes, on top of base (height < 0: pixels of the character).
QFont FontOf(const LOGFONT& font, const QFont& base);

}  // namespace hestora::ui
