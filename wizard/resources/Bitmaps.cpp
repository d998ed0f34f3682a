#include "platform/ui/resources.h"
#include "wizard/resources/Resources.h"
#include "wizard/resources/resource.h"

namespace hestora::wizard {

namespace {

struct EmbeddedBitmap {
  unsigned id;
  const unsigned char* bytes;
  unsigned size;
};

#include "wizard_bitmaps.inc"

struct BitmapSize {
  unsigned id;
  int width, height;
};

// The sizes the page layouts were drawn for; the PNGs are rendered to them
// (resources/art/render.sh).
constexpr BitmapSize kSizes[] = {{IDB_WATERMARK, 164, 314}, {IDB_HEADER, 49, 49}, {IDB_CONNECT_BUTTONS, 314, 164}};

}  // namespace

void RegisterBitmaps() {
  for (const auto& size : kSizes) {
    for (const auto& embedded : kEmbeddedBitmaps) {
      if (embedded.id != size.id) continue;
      ui::RegisterBitmap({size.id, size.width, size.height, "",
                          std::vector<std::uint8_t>(embedded.bytes, embedded.bytes + embedded.size)});
    }
  }
}

}  // namespace hestora::wizard
