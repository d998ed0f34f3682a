// Wine's HID parser as a reference: the descriptors run through the Windows
// program hid_reference.exe under Wine, in batches that survive a crash of
// the parser (the rest runs on in a new process).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/hid/hid_types.h"

namespace hestora::platform::hid::test {

struct WineSetup {
  std::string wine;      // the wine launcher
  std::string program;   // hid_reference.exe
  std::string hidparse;  // hidparse.sys, as a Linux path
  std::string prefix;    // a private WINEPREFIX
};

struct ReferenceCollection {
  std::uint16_t inputLength = 0, outputLength = 0, featureLength = 0;
  HIDP_CAPS caps{};
  std::array<std::vector<HIDP_BUTTON_CAPS>, 3> buttons;
  std::array<std::vector<HIDP_VALUE_CAPS>, 3> values;
  std::vector<HIDP_LINK_COLLECTION_NODE> nodes;
};

struct ReferenceResult {
  bool crashed = false;
  NTSTATUS status = 0;
  std::vector<ReferenceCollection> collections;
};

// One result per descriptor; false and `error` filled when the program
// cannot run at all.
bool RunReference(const WineSetup& setup, const std::vector<std::vector<std::uint8_t>>& descriptors,
                  std::vector<ReferenceResult>& results, std::string& error);

}  // namespace hestora::platform::hid::test
