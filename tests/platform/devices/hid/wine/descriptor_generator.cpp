/*
 * Builds pseudo-random report descriptors from a seed. GenerateDescriptors keeps one Generator for
 * the whole batch, and each Descriptor call writes its top-level collections into bytes_, where
 * Body fills a collection, nesting further ones, and MainItem writes one field with the items that
 * describe it. Every random choice draws from random_, so an added, dropped or reordered draw
 * changes what follows for a given series.
 */
#include "tests/platform/devices/hid/wine/descriptor_generator.h"

#include <algorithm>
#include <iterator>
#include <random>

namespace hestora::platform::hid::test {
namespace {

class Generator {
 public:
  explicit Generator(std::uint32_t series) : random_(series) {}

  std::vector<std::uint8_t> Descriptor() {
    bytes_.clear();
    const int collections = Chance(8) ? Pick(2, 3) : 1;
    // Several top-level collections always get report ids, which tell their reports apart. nextId
    // runs on through the whole descriptor, so no collection takes up an id of an earlier one.
    const bool ids = collections > 1 || Chance(30);
    int nextId = 1;
    for (int c = 0; c < collections; ++c) {
      Item(0x04, Pick(0, 3) == 0 ? 0xFF00 : 0x01);  // Usage Page
      Item(0x08, Pick(1, 8));                       // Usage
      Item(0xA0, 1);                                // Collection (Application)
      if (ids) Item(0x84, nextId++);                // Report ID
      Body(0, ids, nextId);
      // End Collection carries no data, while Item writes at least one data byte, so the bare
      // prefix is pushed here.
      bytes_.push_back(0xC0);
    }
    return bytes_;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(0, 99) < percent; }

  // A short item with the fewest data bytes that hold `value` (as signed
  // when `isSigned`).
  void Item(std::uint8_t prefix, std::int64_t value, bool isSigned = false) {
    // The prefix's low two bits give the size, with 3 standing for four bytes. A signed 255 needs
    // two bytes, FF 00, because a lone FF would read back as -1.
    int size = 4;
    if (isSigned ? (value >= -128 && value <= 127) : (value >= 0 && value <= 0xFF)) {
      size = 1;
    } else if (isSigned ? (value >= -32768 && value <= 32767) : (value >= 0 && value <= 0xFFFF)) {
      size = 2;
    }
    bytes_.push_back(static_cast<std::uint8_t>(prefix | (size == 4 ? 3 : size)));
    for (int i = 0; i < size; ++i)
      bytes_.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
  }

  void Body(int depth, bool ids, int& nextId) {
    const int items = Pick(1, 5);
    for (int i = 0; i < items; ++i) {
      // At most two levels nest inside a top-level collection, which bounds the recursion.
      if (depth < 2 && Chance(15)) {
        Item(0x08, Pick(0x30, 0x3F));
        Item(0xA0, Chance(50) ? 0 : 2);  // Physical or Logical
        Body(depth + 1, ids, nextId);
        bytes_.push_back(0xC0);
        continue;
      }
      if (ids && Chance(10)) Item(0x84, nextId++);
      MainItem();
    }
  }

  void MainItem() {
    static const std::uint8_t kFlags[] = {0x02, 0x02, 0x06, 0x00, 0x00, 0x01, 0x03, 0x42, 0x22};
    static const int kSizes[] = {1, 1, 2, 4, 8, 8, 8, 12, 16, 32, 0};
    const std::uint8_t flags = kFlags[Pick(0, static_cast<int>(std::size(kFlags)) - 1)];
    const int size = kSizes[Pick(0, static_cast<int>(std::size(kSizes)) - 1)];
    const int count = Chance(5) ? 0 : Pick(1, 5);
    Item(0x04, Chance(30) ? 0x09 : (Chance(50) ? 0x01 : 0x0C));  // Usage Page
    int usages = 0;
    const bool constant = (flags & 1) != 0;
    if (!constant || Chance(40)) {
      // Mostly one range or some single usages; now and then both mixed.
      const int spans = Pick(constant ? 1 : 0, 3);
      const int shape = Pick(0, 9);  // 0-3 ranges only, 4-8 single usages only, 9 mixed
      for (int s = 0; s < (shape < 4 ? std::min(spans, 1) : spans); ++s) {
        const int first = Pick(1, 0x40);
        const bool range = shape < 4 || (shape == 9 && Chance(50));
        if (range) {
          const int last = first + Pick(0, 4);
          Item(0x18, first);
          Item(0x28, last);
          usages += last - first + 1;
        } else {
          Item(0x08, first);
          ++usages;
        }
      }
    }
    const bool array = (flags & 2) == 0;
    std::int64_t low = 0, high = 1;
    // An array reports an index into its usages, so the logical range has one value per usage:
    // five usages with low 1 give 1 to 5.
    if (array) {
      low = Chance(50) ? 0 : 1;
      high = low + (usages > 0 ? usages - 1 : 0);
    } else if (size > 1) {
      const bool isSigned = Chance(40) && size > 1;
      // Eight bits give 0 to 255, or -128 to 127 when signed. For 32 bits both stop at 0x7FFFFFFF,
      // the most a signed four-byte Logical Maximum holds.
      const std::int64_t top = size >= 32 ? 0x7FFFFFFF : (std::int64_t{1} << (isSigned ? size - 1 : size)) - 1;
      low = isSigned ? -top - (size >= 32 ? 0 : 1) : 0;
      high = top;
    }
    Item(0x14, low, true);
    Item(0x24, high, true);
    if (Chance(20)) {
      Item(0x34, Pick(-100, 0), true);
      Item(0x44, Pick(1, 1000), true);
    } else if (Chance(20)) {
      // Physical limits are global items and stay in force for later fields; setting both to 0
      // makes the logical limits stand in for them again.
      Item(0x34, 0);
      Item(0x44, 0);
    }
    if (Chance(15)) {
      Item(0x54, Pick(0, 15));
      Item(0x64, Chance(50) ? 0x11 : 0xE121);
    }
    Item(0x74, size);
    Item(0x94, count);
    static const std::uint8_t kMain[] = {0x80, 0x80, 0x80, 0x90, 0xB0};
    Item(kMain[Pick(0, 4)], flags);
  }

  std::mt19937 random_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::vector<std::vector<std::uint8_t>> GenerateDescriptors(std::uint32_t series, std::size_t count) {
  Generator generator(series);
  std::vector<std::vector<std::uint8_t>> descriptors;
  for (std::size_t i = 0; i < count; ++i) descriptors.push_back(generator.Descriptor());
  return descriptors;
}

}  // namespace hestora::platform::hid::test
