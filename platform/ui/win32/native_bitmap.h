// Bitmaps through the system's imaging component: a bitmap resource (an
// image file or its embedded bytes) decoded into a bitmap of the screen's
// kind, with transparent parts on white (the Wizard97 areas are white), and
// a system bitmap saved as PNG.
#pragma once

#include <string>

#include "platform/ui/resources.h"

namespace hestora::ui {

// A system bitmap (HBITMAP) the caller deletes; null when it cannot be decoded.
void* LoadNativeBitmap(const BitmapResource& bitmap);
// Writes the system bitmap (HBITMAP) as a PNG file; false when it could not.
bool SaveNativePng(void* bitmap, const std::string& path);

}  // namespace hestora::ui
