// Preparsed data that a host's own HID class driver made for a collection
// (on Windows, hid.dll from the collection's handle), with that driver's
// calls on it. Every HidP_ call on a handle of such data goes to these, with
// the host's data in place of the handle: the report descriptor parser has
// no part in it, and the host's answers reach the caller unchanged.
#pragma once

#include <memory>

#include "platform/devices/hid/hid_calls.h"

namespace hestora::platform::hid {

// The class driver's calls, each with the signature of its namesake in
// hid_calls.h.
struct HostHidCalls {
  decltype(&HidP_GetCaps) getCaps;
  decltype(&HidP_GetLinkCollectionNodes) getLinkCollectionNodes;
  decltype(&HidP_GetSpecificButtonCaps) getSpecificButtonCaps;
  decltype(&HidP_GetSpecificValueCaps) getSpecificValueCaps;
  decltype(&HidP_MaxUsageListLength) maxUsageListLength;
  decltype(&HidP_GetUsages) getUsages;
  decltype(&HidP_GetUsagesEx) getUsagesEx;
  decltype(&HidP_SetUsageValue) setUsageValue;
  decltype(&HidP_GetUsageValue) getUsageValue;
  decltype(&HidP_GetScaledUsageValue) getScaledUsageValue;
  decltype(&HidP_GetUsageValueArray) getUsageValueArray;
  decltype(&HidP_SetUsageValueArray) setUsageValueArray;
  decltype(&HidP_MaxDataListLength) maxDataListLength;
  decltype(&HidP_GetData) getData;
  decltype(&HidP_SetData) setData;
  decltype(&HidP_InitializeReportForID) initializeReportForId;
  // Frees the host's data once no handle of ours refers to it.
  void (*freePreparsedData)(PHIDP_PREPARSED_DATA);
};

class HostPreparsed {
 public:
  HostPreparsed(const HostHidCalls& calls, PHIDP_PREPARSED_DATA data) : calls(calls), data(data) {}
  ~HostPreparsed() { calls.freePreparsedData(data); }
  HostPreparsed(const HostPreparsed&) = delete;
  HostPreparsed& operator=(const HostPreparsed&) = delete;

  const HostHidCalls& calls;        // static, for the process's life
  const PHIDP_PREPARSED_DATA data;  // the host's, never one of our handles
};

// The host's data behind a live handle; null for our own data or any other pointer.
std::shared_ptr<const HostPreparsed> HostPreparsedOf(PHIDP_PREPARSED_DATA handle);

}  // namespace hestora::platform::hid
