/*
 * Cuts a HID report descriptor into one descriptor per top-level collection, in a single pass over
 * its items. Global items are gathered over the whole pass and local items up to the next main
 * item; both are put in front of a collection that opens at depth 0, so that it can be parsed
 * alone. Items that follow go straight to the open collection until the depth is back at 0.
 */
#include "platform/devices/host/hidraw_collections.h"

namespace hestora::devices::host {

namespace {

constexpr std::uint8_t kTypeMain = 0;
constexpr std::uint8_t kTypeGlobal = 1;
constexpr std::uint8_t kTypeLocal = 2;
constexpr std::uint8_t kTagCollection = 0xA;
constexpr std::uint8_t kTagEndCollection = 0xC;
constexpr std::uint8_t kLongItem = 0xFE;
constexpr int kMaxDepth = 32;

struct Item {
  std::size_t begin;
  std::size_t end;
  std::uint8_t type;
  std::uint8_t tag;
};

// The item at `at`, or false when it runs past the end.
bool ReadItem(std::span<const std::uint8_t> bytes, std::size_t at, Item& item) {
  const std::uint8_t prefix = bytes[at];
  if (prefix == kLongItem) {
    if (bytes.size() - at < 3 || bytes.size() - at - 3 < bytes[at + 1]) return false;
    item = {at, at + 3 + bytes[at + 1], 3, 0};  // reserved: kept, never interpreted
    return true;
  }
  // Size code 3 stands for four data bytes, the other codes for themselves: prefix 0x75 gives size
  // 1, type 1 (global) and tag 7, an item of two bytes.
  const std::size_t size = (prefix & 3) == 3 ? 4 : prefix & 3;
  if (bytes.size() - at - 1 < size) return false;
  item = {at, at + 1 + size, static_cast<std::uint8_t>((prefix >> 2) & 3), static_cast<std::uint8_t>(prefix >> 4)};
  return true;
}

}  // namespace

bool SplitCollections(std::span<const std::uint8_t> descriptor, std::vector<std::vector<std::uint8_t>>& collections) {
  collections.clear();
  std::vector<std::uint8_t> globals;  // every global item so far, in order: replayed they give the state
  std::vector<std::uint8_t> locals;   // since the last main item
  int depth = 0;
  std::vector<std::uint8_t>* current = nullptr;
  for (std::size_t at = 0; at < descriptor.size();) {
    Item item{};
    if (!ReadItem(descriptor, at, item)) return false;
    const auto bytes = descriptor.subspan(item.begin, item.end - item.begin);
    // This copy comes before the depth changes, so the item that closes a collection is still
    // included, while the one that opens it is added by hand below.
    if (current != nullptr) current->insert(current->end(), bytes.begin(), bytes.end());
    if (item.type == kTypeGlobal) {
      globals.insert(globals.end(), bytes.begin(), bytes.end());
    } else if (item.type == kTypeLocal) {
      locals.insert(locals.end(), bytes.begin(), bytes.end());
    } else if (item.type == kTypeMain) {
      if (item.tag == kTagCollection) {
        if (depth == kMaxDepth) return false;
        if (depth++ == 0) {
          std::vector<std::uint8_t>& started = collections.emplace_back(globals);
          started.insert(started.end(), locals.begin(), locals.end());
          started.insert(started.end(), bytes.begin(), bytes.end());
          // The pointer stays valid because collections grows again only once current is back to
          // null.
          current = &started;
        }
      } else if (item.tag == kTagEndCollection) {
        if (depth == 0) return false;
        if (--depth == 0) current = nullptr;
      }
      locals.clear();
    }
    at = item.end;
  }
  return depth == 0;
}

}  // namespace hestora::devices::host
