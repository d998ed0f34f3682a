/*
 * Describes a HID collection from hid.dll's preparsed data, using functions looked up in hid.dll
 * at run time. Calls binds them once, on first use, and keeps the result for the life of the
 * process. DescribeHostCollection wraps the data and those functions in a shared PreparsedData,
 * asks for the capabilities, and copies usage and report lengths into the caller's collection.
 */
#include "platform/devices/win32/host_collection.h"

#include <windows.h>

#include "platform/devices/hid/host_preparsed.h"
#include "platform/devices/hid/preparsed_data.h"
#include "platform/devices/hid/report_descriptor.h"

namespace hestora::devices::win32 {

namespace hid = platform::hid;
// Our handle type stands for hid.dll's data here; neither side reads it.
using platform::PHIDP_PREPARSED_DATA;

namespace {

// The layouts that hid.dll reads and writes through these calls.
static_assert(sizeof(platform::HIDP_CAPS) == 64 && sizeof(platform::HIDP_BUTTON_CAPS) == 72 &&
              sizeof(platform::HIDP_VALUE_CAPS) == 72 && sizeof(platform::HIDP_DATA) == 8 &&
              sizeof(platform::HIDP_LINK_COLLECTION_NODE) == 24 && sizeof(platform::USAGE_AND_PAGE) == 4);

// hid.dll's calls are looked up by name: their declarations and ours of the
// same layouts cannot meet in one file. Each has the signature of its
// namesake in hid/hid_calls.h, which mirrors hid.dll's.
template <typename Call>
bool Bind(HMODULE module, const char* name, Call& call) {
  // The cast by way of void* avoids compiler warnings about converting between unlike function
  // types.
  call = reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return call != nullptr;
}

using FreeCall = BOOLEAN(WINAPI*)(PHIDP_PREPARSED_DATA);
// Kept at namespace scope so that the lambda stored in Calls can reach it without a capture.
FreeCall g_free = nullptr;

// The pointers are fit for use only when complete is true.
struct BoundCalls {
  hid::HostHidCalls calls{};
  bool complete = false;
};

const BoundCalls& Calls() {
  // A local static is initialised once even when several threads arrive together. A failed load is
  // kept as well and not tried again. The module is never unloaded, so the bound addresses stay
  // valid.
  static const BoundCalls bound = [] {
    BoundCalls b;
    HMODULE module = LoadLibraryW(L"hid.dll");
    if (module == nullptr) return b;
    hid::HostHidCalls& c = b.calls;
    // The chain stops at the first name that is not found, so complete means that every call was
    // bound.
    b.complete = Bind(module, "HidP_GetCaps", c.getCaps) &&
                 Bind(module, "HidP_GetLinkCollectionNodes", c.getLinkCollectionNodes) &&
                 Bind(module, "HidP_GetSpecificButtonCaps", c.getSpecificButtonCaps) &&
                 Bind(module, "HidP_GetSpecificValueCaps", c.getSpecificValueCaps) &&
                 Bind(module, "HidP_MaxUsageListLength", c.maxUsageListLength) &&
                 Bind(module, "HidP_GetUsages", c.getUsages) && Bind(module, "HidP_GetUsagesEx", c.getUsagesEx) &&
                 Bind(module, "HidP_SetUsageValue", c.setUsageValue) &&
                 Bind(module, "HidP_GetUsageValue", c.getUsageValue) &&
                 Bind(module, "HidP_GetScaledUsageValue", c.getScaledUsageValue) &&
                 Bind(module, "HidP_GetUsageValueArray", c.getUsageValueArray) &&
                 Bind(module, "HidP_SetUsageValueArray", c.setUsageValueArray) &&
                 Bind(module, "HidP_MaxDataListLength", c.maxDataListLength) &&
                 Bind(module, "HidP_GetData", c.getData) && Bind(module, "HidP_SetData", c.setData) &&
                 Bind(module, "HidP_InitializeReportForID", c.initializeReportForId) &&
                 Bind(module, "HidD_FreePreparsedData", g_free);
    c.freePreparsedData = [](PHIDP_PREPARSED_DATA data) { g_free(data); };
    return b;
  }();
  return bound;
}

}  // namespace

std::uint32_t DescribeHostCollection(void* preparsed, hid::TopLevelCollection& collection) {
  const auto data = static_cast<PHIDP_PREPARSED_DATA>(preparsed);
  const BoundCalls& bound = Calls();
  if (!bound.complete) {
    if (g_free != nullptr) g_free(data);
    return ERROR_INVALID_FUNCTION;
  }
  auto described = std::make_shared<hid::PreparsedData>();
  // The wrapper takes the data before getCaps runs, so the early return below lets go of both
  // together.
  described->host = std::make_shared<hid::HostPreparsed>(bound.calls, data);
  // Nothing is written to the collection until this succeeds, so a refusal leaves the caller's
  // object as it was.
  if (bound.calls.getCaps(data, &described->caps) != platform::HIDP_STATUS_SUCCESS) return ERROR_INVALID_FUNCTION;
  const platform::HIDP_CAPS& caps = described->caps;
  collection.usagePage = caps.UsagePage;
  collection.usage = caps.Usage;
  // These lengths count the leading report ID byte, so a device with 64-byte reports and no IDs
  // shows 65.
  collection.inputReportLength = caps.InputReportByteLength;
  collection.outputReportLength = caps.OutputReportByteLength;
  collection.featureReportLength = caps.FeatureReportByteLength;
  collection.preparsed = std::move(described);
  return ERROR_SUCCESS;
}

}  // namespace hestora::devices::win32
