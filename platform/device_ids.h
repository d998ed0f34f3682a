// USB identifiers of the maker's devices, and of the devices that the
// firmware-upgrade (DFU) driver serves. This header is the one place for them.
#pragma once

#include <cstdint>

namespace hestora::ids {

inline constexpr std::uint16_t VID_KORVANE = 0x2E7A;

// Microphones
inline constexpr std::uint16_t PID_TALVIO2_A = 0x0410;
inline constexpr std::uint16_t PID_TALVIO2_B = 0x0411;
inline constexpr std::uint16_t PID_TALVIO2_BARCODE_A = 0x0412;
inline constexpr std::uint16_t PID_TALVIO2_BARCODE_B = 0x0413;
inline constexpr std::uint16_t PID_TALVIO_M1400 = 0x0140;
inline constexpr std::uint16_t PID_TALVIO_M1500 = 0x0150;
inline constexpr std::uint16_t PID_CLASSIC_INT = 0x0130;
inline constexpr std::uint16_t PID_CLASSIC_US = 0x0131;
inline constexpr std::uint16_t PID_CLASSIC_BARCODE_INT = 0x0160;
inline constexpr std::uint16_t PID_CLASSIC_BARCODE_US = 0x0161;

// Foot switch and control box
inline constexpr std::uint16_t PID_FOOTSWITCH = 0x0120;
inline constexpr std::uint16_t PID_FERROBOX = 0x0121;

// Recorders
inline constexpr std::uint16_t PID_TRX3_A = 0x0300;
inline constexpr std::uint16_t PID_TRX3_B = 0x0301;
inline constexpr std::uint16_t PID_TRX3100 = 0x0310;
inline constexpr std::uint16_t PID_TRX3200 = 0x0320;
inline constexpr std::uint16_t PID_TRX3300_00 = 0x0330;
inline constexpr std::uint16_t PID_TRX3300_52 = 0x0331;
inline constexpr std::uint16_t PID_TRX3400_00 = 0x0340;
inline constexpr std::uint16_t PID_TRX3400_52 = 0x0341;
inline constexpr std::uint16_t PID_TRX3600_00 = 0x0360;
inline constexpr std::uint16_t PID_TRX3600_52 = 0x0361;
inline constexpr std::uint16_t PID_TRX3700_00 = 0x0370;
inline constexpr std::uint16_t PID_TRX3700_52 = 0x0371;
inline constexpr std::uint16_t PID_TRX4200_00 = 0x0420;
inline constexpr std::uint16_t PID_TRX4200_52 = 0x0421;
inline constexpr std::uint16_t PID_TRX4300_00 = 0x0430;
inline constexpr std::uint16_t PID_TRX4300_52 = 0x0431;
inline constexpr std::uint16_t PID_TRZ4400 = 0x0440;

// The later TRX recorders (PID_TRX3_A, PID_TRX3_B) name their model by a QMX
// number in their identity block.
inline constexpr std::uint16_t QMX_TRX3500 = 3500;
inline constexpr std::uint16_t QMX_TRX3800 = 3800;
inline constexpr std::uint16_t QMX_TRX3900 = 3900;
inline constexpr std::uint16_t QMX_TRX4000 = 4000;
inline constexpr std::uint16_t QMX_TRX4100 = 4100;

// The other maker's foot switches keep their own numeric ids.
inline constexpr std::uint16_t VID_VEC = 0x05F3;
inline constexpr std::uint16_t PID_VEC_FSW = 0x00FF;
inline constexpr std::uint16_t PID_DVI_FSW = 0x00FE;

// Talvio II models, by the QMX number the microphone reports over its
// command interface.
inline constexpr std::uint16_t QMX_M2100 = 2100;
inline constexpr std::uint16_t QMX_M2200 = 2200;
inline constexpr std::uint16_t QMX_M2300 = 2300;
inline constexpr std::uint16_t QMX_M2400 = 2400;
inline constexpr std::uint16_t QMX_M2500 = 2500;
inline constexpr std::uint16_t QMX_M2600 = 2600;
inline constexpr std::uint16_t QMX_M2700 = 2700;
inline constexpr std::uint16_t QMX_M2800 = 2800;
inline constexpr std::uint16_t QMX_M2900 = 2900;

// A Talvio II restarted in firmware-upgrade mode enumerates with this id.
inline constexpr std::uint16_t PID_TALVIO2_DFU = 0x04DF;

struct UsbId {
  std::uint16_t vendor;
  std::uint16_t product;
};

// The HID devices the program lists and opens in normal mode; no other HID
// device is ever opened.
inline constexpr UsbId kHidDevices[] = {
    {VID_KORVANE, PID_TALVIO2_A},
    {VID_KORVANE, PID_TALVIO2_B},
    {VID_KORVANE, PID_TALVIO2_BARCODE_A},
    {VID_KORVANE, PID_TALVIO2_BARCODE_B},
    {VID_KORVANE, PID_TALVIO_M1400},
    {VID_KORVANE, PID_TALVIO_M1500},
    {VID_KORVANE, PID_CLASSIC_INT},
    {VID_KORVANE, PID_CLASSIC_US},
    {VID_KORVANE, PID_CLASSIC_BARCODE_INT},
    {VID_KORVANE, PID_CLASSIC_BARCODE_US},
    {VID_KORVANE, PID_FOOTSWITCH},
    {VID_KORVANE, PID_FERROBOX},
    {VID_KORVANE, PID_TRX3_A},
    {VID_KORVANE, PID_TRX3_B},
    {VID_KORVANE, PID_TRX3100},
    {VID_KORVANE, PID_TRX3200},
    {VID_KORVANE, PID_TRX3300_00},
    {VID_KORVANE, PID_TRX3300_52},
    {VID_KORVANE, PID_TRX3400_00},
    {VID_KORVANE, PID_TRX3400_52},
    {VID_KORVANE, PID_TRX3600_00},
    {VID_KORVANE, PID_TRX3600_52},
    {VID_KORVANE, PID_TRX3700_00},
    {VID_KORVANE, PID_TRX3700_52},
    {VID_KORVANE, PID_TRX4200_00},
    {VID_KORVANE, PID_TRX4200_52},
    {VID_KORVANE, PID_TRX4300_00},
    {VID_KORVANE, PID_TRX4300_52},
    {VID_KORVANE, PID_TRZ4400},
    {VID_VEC, PID_VEC_FSW},
    {VID_VEC, PID_DVI_FSW},
};

// The only devices the DFU driver may ever talk to: nothing else is written to,
// even when it exposes a DFU interface.
inline constexpr UsbId kDfuDriverDevices[] = {
    {VID_KORVANE, PID_TALVIO2_DFU},
};

}  // namespace hestora::ids
