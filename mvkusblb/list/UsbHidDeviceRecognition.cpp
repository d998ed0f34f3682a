/*
 * Maps a vendor and product id to the rule, log text and factory that decide what a collection
 * becomes. The data is one constant table; a lookup walks it and answers a pointer into it, and
 * the device list then applies the row's rule and, where that holds, calls the factory with the
 * row's product id. Another id for an existing class therefore needs only another row. The two
 * templates give the device classes one function type, whether or not their constructor takes a
 * product id.
 */
#include "mvkusblb/list/UsbHidDeviceRecognition.h"

#include "mvkusblb/models/classic/UsbTalvioClassicHidDevice.h"
#include "mvkusblb/models/classic/UsbFerroboxHidDevice.h"
#include "mvkusblb/models/classic/UsbFootSwitchHidDevice.h"
#include "mvkusblb/models/trx/Trx3HidDevice.h"
#include "mvkusblb/models/trx/TRXHidDevice.h"
#include "mvkusblb/models/talvio2/UsbTalvio2HidDevice.h"
#include "mvkusblb/models/classic/UsbTalvioHidDevice.h"
#include "platform/device_ids.h"

namespace hestora::mvkusblb {

namespace {
using namespace hestora::ids;
using enum RecognitionRule;

// Fits classes built without arguments to the DeviceFactory signature. The product id is dropped,
// so two ids with the same class, such as PID_TRX3_A and PID_TRX3_B, give objects made in the same
// way.
template <typename Device>
UsbHidDevicePtr Create(std::uint16_t) {
  return MakeDevice<Device>();
}

// The recorders name their model by the product id they were recognised by.
template <typename Device>
UsbHidDevicePtr CreateRecorder(std::uint16_t productId) {
  // Construct passes the row's product id, which equals the one the device reported because the
  // lookup matched on it.
  return MakeDevice<Device>(productId);
}

// These four texts are each shared by several rows, so the text alone does not tell which product
// id matched.
constexpr const char* kTalvio2 = "creating Talvio II Hid device object";
constexpr const char* kTalvio2Barcode = "creating Talvio II Barcode";
constexpr const char* kTalvio = "creating Talvio Hid device object";
constexpr const char* kTrx = "creating TRX Hid device object";

// The device classes join this table as they are built.
constexpr RecognitionRow kRows[] = {
    {VID_KORVANE, PID_TALVIO2_A, VendorCollection, kTalvio2, Create<UsbTalvio2HidDevice>},
    {VID_KORVANE, PID_TALVIO2_B, VendorCollection, kTalvio2, Create<UsbTalvio2HidDevice>},
    {VID_KORVANE, PID_TALVIO2_BARCODE_A, VendorCollection, kTalvio2Barcode, Create<UsbTalvio2BarcodeHidDevice>},
    {VID_KORVANE, PID_TALVIO2_BARCODE_B, VendorCollection, kTalvio2Barcode, Create<UsbTalvio2BarcodeHidDevice>},
    {VID_KORVANE, PID_FOOTSWITCH, Always, "creating Footswitch Hid device object", Create<UsbFootSwitchHidDevice>},
    {VID_KORVANE, PID_FERROBOX, Always, "creating Ferrobox Hid device object", Create<UsbFerroboxHidDevice>},
    {VID_KORVANE, PID_CLASSIC_INT, Always, "creating Talvio Classic (Int) Hid device object",
     Create<UsbTalvioClassicHidDevice>},
    {VID_KORVANE, PID_CLASSIC_US, Always, "creating Talvio Classic (Us) Hid device object",
     Create<UsbTalvioClassicUsHidDevice>},
    {VID_KORVANE, PID_TALVIO_M1500, ConsumerCollection, kTalvio, Create<UsbTalvioM1500HidDevice>},
    {VID_KORVANE, PID_TALVIO_M1400, ConsumerCollection, kTalvio, Create<UsbTalvioHidDevice>},
    {VID_KORVANE, PID_CLASSIC_BARCODE_INT, Always, "creating Talvio Classic Barcode (Int) Hid device object",
     Create<UsbTalvioClassicBarcodeHidDevice>},
    {VID_KORVANE, PID_CLASSIC_BARCODE_US, Always, "creating Talvio Classic Barcode (Us) Hid device object",
     Create<UsbTalvioClassicBarcodeUsHidDevice>},
    {VID_KORVANE, PID_TRX3_A, BarcodeA, nullptr, Create<Trx3HidDevice>},
    {VID_KORVANE, PID_TRX3_B, BarcodeA, nullptr, Create<Trx3HidDevice>},
    {VID_KORVANE, PID_TRX3100, TrxInterface, kTrx, CreateRecorder<TRXHidDevice>},
    {VID_KORVANE, PID_TRX3200, TrxInterface, kTrx, CreateRecorder<TRXHidDevice>},
    {VID_KORVANE, PID_TRX3300_00, TrxInterface, kTrx, CreateRecorder<TRXHidDevice>},
    {VID_KORVANE, PID_TRX3300_52, TrxInterface, kTrx, CreateRecorder<TRXHidDevice>},
    {VID_KORVANE, PID_TRX3400_00, TrxInterface, kTrx, CreateRecorder<TRXHidDevice>},
    {VID_KORVANE, PID_TRX3400_52, TrxInterface, kTrx, CreateRecorder<TRXHidDevice>},
    {VID_KORVANE, PID_TRZ4400, TrxInterface, kTrx, CreateRecorder<TRXHidDevice>},
    {VID_KORVANE, PID_TRX4200_00, TrxInterface, kTrx, CreateRecorder<TRXHidDevice>},
    {VID_KORVANE, PID_TRX4200_52, TrxInterface, kTrx, CreateRecorder<TRXHidDevice>},
    {VID_KORVANE, PID_TRX4300_00, BarcodeB, kTrx, CreateRecorder<Trx3600IntHidDevice>},
    {VID_KORVANE, PID_TRX3600_00, BarcodeB, kTrx, CreateRecorder<Trx3600IntHidDevice>},
    {VID_KORVANE, PID_TRX4300_52, BarcodeB, kTrx, CreateRecorder<Trx3600UsHidDevice>},
    {VID_KORVANE, PID_TRX3600_52, BarcodeB, kTrx, CreateRecorder<Trx3600UsHidDevice>},
    {VID_KORVANE, PID_TRX3700_00, BarcodeB, kTrx, CreateRecorder<Trx3700IntHidDevice>},
    {VID_KORVANE, PID_TRX3700_52, BarcodeB, kTrx, CreateRecorder<Trx3700UsHidDevice>},
    {VID_VEC, PID_VEC_FSW, Always, "creating VEC FSW device object", Create<UsbVecFootSwitchHidDevice>},
    {VID_VEC, PID_DVI_FSW, Always, "creating DVI FSW device object", Create<UsbVecFootSwitchHidDevice>},
};
}  // namespace

// The table has static storage, so the pointer stays valid and the caller must not free it. Both
// ids have to match: a known product id under another vendor answers null.
const RecognitionRow* FindRecognitionRow(std::uint16_t vendorId, std::uint16_t productId) {
  // The first match wins, so a second row with the same pair of ids would never be reached.
  for (const RecognitionRow& row : kRows)
    if (row.vendorId == vendorId && row.productId == productId) return &row;
  // CreateRecognisedDevice stops at null before it reads any capabilities.
  return nullptr;
}

}  // namespace hestora::mvkusblb
