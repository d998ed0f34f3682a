// The device list's table of TRX command-interface collections, and the
// bar-code scanners that belong to a recorder.
#include <cstring>
#include <exception>

#include "mvkusblb/list/UsbHidDeviceList.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\UsbHidDeviceList";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {
constexpr std::uint32_t kSerialNumberBytes = 520;
constexpr std::uint32_t kBarcodeScannerAttached = 2;

// UTF-16 to UTF-8; false for a lone surrogate.
bool AppendUtf8(const char16_t* text, std::string* out) {
  for (; *text != 0; ++text) {
    std::uint32_t code = *text;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (text[1] < 0xDC00 || text[1] > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (*++text - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      return false;
    }
    if (code < 0x80) {
      out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (code >> 18)));
      out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return true;
}
}  // namespace

std::string ReadSerialNumber(HANDLE handle) {
  char16_t wide[kSerialNumberBytes / 2 + 1] = {};
  if (!HidD_GetSerialNumberString(handle, wide, kSerialNumberBytes)) return {};
  std::string text;
  // A text that does not fit with its terminator is not converted at all.
  if (!AppendUtf8(wide, &text) || text.size() >= kMaxPathLength) return {};
  return text;
}

void UsbHidDeviceList::ResetChildInterfaces() {
  MVK_LOG_FUNCTION("UsbHidDeviceList::ResetChildInterfaces()");
  m_bBarcodePending = 0;
  m_pendingBarcodeSerials.clear();
  m_childInterfaces = {};
  m_numChildInterfaces = 0;
}

std::int32_t UsbHidDeviceList::AddChildInterfaceEntry(const char* devicePath, const char* serialNumber,
                                                      const HIDP_CAPS& caps, const HIDD_ATTRIBUTES& attributes) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::AddChildInterfaceEntry()");
  if (m_numChildInterfaces >= kMaxDevices || !DevicePathFits(devicePath)) return 0;
  ChildInterfaceEntry& entry = m_childInterfaces[m_numChildInterfaces++];
  CopyTextField(entry.szDevicePath, sizeof entry.szDevicePath, devicePath);
  CopyTextField(entry.szSerialNumber, sizeof entry.szSerialNumber, serialNumber);
  entry.attributes = attributes;
  entry.caps = caps;
  entry.bAvailable = 1;
  return 1;
}

std::int32_t UsbHidDeviceList::GetChildInterfaceIndexFromSerial(const char* serialNumber, UsbHidDevice* device) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::GetChildInterfaceIndexFromSerial()");
  try {
    for (std::uint32_t i = 0; i < m_numChildInterfaces; ++i) {
      const ChildInterfaceEntry& entry = m_childInterfaces[i];
      const std::uint32_t vendorProductId = DeviceIdentifier(entry.attributes.ProductID, entry.attributes.VendorID);
      // An unknown serial number is no match for another unknown one.
      if (entry.bAvailable && serialNumber[0] != '\0' && std::strcmp(entry.szSerialNumber, serialNumber) == 0 &&
          vendorProductId == device->GetVendorProductId() &&
          entry.attributes.VersionNumber == device->GetVersionNumber())
        return static_cast<std::int32_t>(i);
    }
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "GetChildInterfaceIndexFromSerial failed");
  }
  return -1;
}

void UsbHidDeviceList::AddChildInterfaceToDevices() {
  MVK_LOG_FUNCTION("UsbHidDeviceList::AddChildInterfaceToDevices()");
  try {
    for (std::uint32_t i = 0; i < m_numHidDevices; ++i) {
      UsbHidDevice& device = *m_pHidDevice[i];
      if (device.GetCategory() != HID_CATEGORY_TRX) continue;
      const std::string serialNumber = ReadSerialNumber(device.GetDeviceHandle());
      const std::int32_t index = GetChildInterfaceIndexFromSerial(serialNumber.c_str(), &device);
      if (index < 0) continue;
      ChildInterfaceEntry& entry = m_childInterfaces[index];
      if (device.AddChildInterface(entry.szDevicePath, entry.caps) != 0) entry.bAvailable = 0;
    }
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "AddChildInterfaceToDevices failed");
  }
}

std::int32_t UsbHidDeviceList::NotifyBarcodeAttached(const std::string& serialNumber) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::NotifyBarcodeAttached()");
  if (serialNumber.empty()) return 0;
  for (std::uint32_t i = m_numHidDevices; i-- > 0;) {
    if (m_pHidDevice[i]->GetCategory() != HID_CATEGORY_TRX) continue;
    if (ReadSerialNumber(m_pHidDevice[i]->GetDeviceHandle()) != serialNumber) continue;
    m_pHidDevice[i]->AddDeviceInfo(kBarcodeScannerAttached);
    return 1;
  }
  return 0;
}

}  // namespace hestora::mvkusblb
