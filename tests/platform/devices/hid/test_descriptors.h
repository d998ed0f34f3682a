// Report descriptors of the kinds the library meets, for the parser's tests,
// its fuzz corpus and its benchmark.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace hestora::platform::hid::test {

struct NamedDescriptor {
  std::string_view name;
  std::vector<std::uint8_t> bytes;
};

// A command interface: vendor page 0xFFA0 usage 1, three input bytes (a
// 4-byte input report) and eight output bytes, no report ids.
inline const NamedDescriptor kVendorCommands{"vendor_commands",
                                             {
                                                 0x06, 0xA0, 0xFF,  // Usage Page (0xFFA0)
                                                 0x09, 0x01,        // Usage (1)
                                                 0xA1, 0x01,        // Collection (Application)
                                                 0x15, 0x00,        //   Logical Minimum (0)
                                                 0x26, 0xFF, 0x00,  //   Logical Maximum (255)
                                                 0x75, 0x08,        //   Report Size (8)
                                                 0x95, 0x03,        //   Report Count (3)
                                                 0x09, 0x02,        //   Usage (2)
                                                 0x81, 0x02,        //   Input (Data, Variable, Absolute)
                                                 0x95, 0x08,        //   Report Count (8)
                                                 0x09, 0x03,        //   Usage (3)
                                                 0x91, 0x02,        //   Output (Data, Variable, Absolute)
                                                 0x95, 0x01,        //   Report Count (1)
                                                 0x09, 0x04,        //   Usage (4)
                                                 0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
                                                 0xC0,              // End Collection
                                             }};

// Consumer control (page 0x0C usage 1): 24 buttons in one range.
inline const NamedDescriptor kConsumerButtons{"consumer_buttons",
                                              {
                                                  0x05, 0x0C,  // Usage Page (Consumer)
                                                  0x09, 0x01,  // Usage (Consumer Control)
                                                  0xA1, 0x01,  // Collection (Application)
                                                  0x19, 0x01,  //   Usage Minimum (1)
                                                  0x29, 0x18,  //   Usage Maximum (24)
                                                  0x15, 0x00,  //   Logical Minimum (0)
                                                  0x25, 0x01,  //   Logical Maximum (1)
                                                  0x75, 0x01,  //   Report Size (1)
                                                  0x95, 0x18,  //   Report Count (24)
                                                  0x81, 0x02,  //   Input (Data, Variable, Absolute)
                                                  0xC0,        // End Collection
                                              }};

// 16 buttons, each its own usage: 16 input button capabilities.
inline const NamedDescriptor kSixteenButtons{
    "sixteen_buttons",
    {
        0x06, 0xA1, 0xFF,  // Usage Page (0xFFA1)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x05, 0x09,        //   Usage Page (Button)
        0x09, 0x01, 0x09, 0x02, 0x09, 0x03, 0x09, 0x04, 0x09, 0x05, 0x09, 0x06, 0x09, 0x07, 0x09, 0x08,  // Usages 1-8
        0x09, 0x09, 0x09, 0x0A, 0x09, 0x0B, 0x09, 0x0C, 0x09, 0x0D, 0x09, 0x0E, 0x09, 0x0F, 0x09, 0x10,  // 9-16
        0x15, 0x00,  //   Logical Minimum (0)
        0x25, 0x01,  //   Logical Maximum (1)
        0x75, 0x01,  //   Report Size (1)
        0x95, 0x10,  //   Report Count (16)
        0x81, 0x02,  //   Input (Data, Variable, Absolute)
        0xC0,        // End Collection
    }};

// 8 buttons, each its own usage, and an 8-byte output report.
inline const NamedDescriptor kEightButtons{
    "eight_buttons",
    {
        0x06, 0xA1, 0xFF,                                            // Usage Page (0xFFA1)
        0x09, 0x02,                                                  // Usage (2)
        0xA1, 0x01,                                                  // Collection (Application)
        0x05, 0x09,                                                  //   Usage Page (Button)
        0x09, 0x01, 0x09, 0x02, 0x09, 0x03, 0x09, 0x04,              //   Usages 1-4
        0x09, 0x05, 0x09, 0x06, 0x09, 0x07, 0x09, 0x08,              //   Usages 5-8
        0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,  //   8 x 1 bit Input
        0x06, 0xA1, 0xFF, 0x09, 0x03,                                //   Usage (0xFFA1:3)
        0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08, 0x91, 0x02,        //   8 x 8 bit Output
        0xC0,                                                        // End Collection
    }};

// Three axes, usages 48 to 50 (X, Y, Z), signed bytes.
inline const NamedDescriptor kAxes{"axes",
                                   {
                                       0x05, 0x01,  // Usage Page (Generic Desktop)
                                       0x09, 0x04,  // Usage (Joystick)
                                       0xA1, 0x01,  // Collection (Application)
                                       0x19, 0x30,  //   Usage Minimum (X)
                                       0x29, 0x32,  //   Usage Maximum (Z)
                                       0x15, 0x81,  //   Logical Minimum (-127)
                                       0x25, 0x7F,  //   Logical Maximum (127)
                                       0x75, 0x08,  //   Report Size (8)
                                       0x95, 0x03,  //   Report Count (3)
                                       0x81, 0x02,  //   Input (Data, Variable, Absolute)
                                       0xC0,        // End Collection
                                   }};

// A mouse: buttons and relative axes inside a physical collection.
inline const NamedDescriptor kMouse{"mouse",
                                    {
                                        0x05, 0x01,  // Usage Page (Generic Desktop)
                                        0x09, 0x02,  // Usage (Mouse)
                                        0xA1, 0x01,  // Collection (Application)
                                        0x09, 0x01,  //   Usage (Pointer)
                                        0xA1, 0x00,  //   Collection (Physical)
                                        0x05, 0x09,  //     Usage Page (Button)
                                        0x19, 0x01,  //     Usage Minimum (1)
                                        0x29, 0x03,  //     Usage Maximum (3)
                                        0x15, 0x00,  //     Logical Minimum (0)
                                        0x25, 0x01,  //     Logical Maximum (1)
                                        0x95, 0x03,  //     Report Count (3)
                                        0x75, 0x01,  //     Report Size (1)
                                        0x81, 0x02,  //     Input (Data, Variable, Absolute)
                                        0x95, 0x01,  //     Report Count (1)
                                        0x75, 0x05,  //     Report Size (5)
                                        0x81, 0x01,  //     Input (Constant)
                                        0x05, 0x01,  //     Usage Page (Generic Desktop)
                                        0x09, 0x30,  //     Usage (X)
                                        0x09, 0x31,  //     Usage (Y)
                                        0x15, 0x81,  //     Logical Minimum (-127)
                                        0x25, 0x7F,  //     Logical Maximum (127)
                                        0x75, 0x08,  //     Report Size (8)
                                        0x95, 0x02,  //     Report Count (2)
                                        0x81, 0x06,  //     Input (Data, Variable, Relative)
                                        0xC0,        //   End Collection
                                        0xC0,        // End Collection
                                    }};

// A keyboard (report id 1) and a consumer control (report id 2) in one
// descriptor: two top-level collections, array items, padding.
inline const NamedDescriptor kKeyboardAndConsumer{"keyboard_and_consumer",
                                                  {
                                                      0x05, 0x01,        // Usage Page (Generic Desktop)
                                                      0x09, 0x06,        // Usage (Keyboard)
                                                      0xA1, 0x01,        // Collection (Application)
                                                      0x85, 0x01,        //   Report ID (1)
                                                      0x05, 0x07,        //   Usage Page (Keyboard)
                                                      0x19, 0xE0,        //   Usage Minimum (Left Control)
                                                      0x29, 0xE7,        //   Usage Maximum (Right GUI)
                                                      0x15, 0x00,        //   Logical Minimum (0)
                                                      0x25, 0x01,        //   Logical Maximum (1)
                                                      0x75, 0x01,        //   Report Size (1)
                                                      0x95, 0x08,        //   Report Count (8)
                                                      0x81, 0x02,        //   Input (Data, Variable, Absolute)
                                                      0x95, 0x01,        //   Report Count (1)
                                                      0x75, 0x08,        //   Report Size (8)
                                                      0x81, 0x01,        //   Input (Constant)
                                                      0x95, 0x06,        //   Report Count (6)
                                                      0x75, 0x08,        //   Report Size (8)
                                                      0x15, 0x00,        //   Logical Minimum (0)
                                                      0x25, 0x65,        //   Logical Maximum (101)
                                                      0x19, 0x00,        //   Usage Minimum (0)
                                                      0x29, 0x65,        //   Usage Maximum (101)
                                                      0x81, 0x00,        //   Input (Data, Array)
                                                      0x05, 0x08,        //   Usage Page (LEDs)
                                                      0x19, 0x01,        //   Usage Minimum (1)
                                                      0x29, 0x05,        //   Usage Maximum (5)
                                                      0x15, 0x00,        //   Logical Minimum (0)
                                                      0x25, 0x01,        //   Logical Maximum (1)
                                                      0x95, 0x05,        //   Report Count (5)
                                                      0x75, 0x01,        //   Report Size (1)
                                                      0x91, 0x02,        //   Output (Data, Variable, Absolute)
                                                      0x95, 0x01,        //   Report Count (1)
                                                      0x75, 0x03,        //   Report Size (3)
                                                      0x91, 0x01,        //   Output (Constant)
                                                      0xC0,              // End Collection
                                                      0x05, 0x0C,        // Usage Page (Consumer)
                                                      0x09, 0x01,        // Usage (Consumer Control)
                                                      0xA1, 0x01,        // Collection (Application)
                                                      0x85, 0x02,        //   Report ID (2)
                                                      0x15, 0x00,        //   Logical Minimum (0)
                                                      0x26, 0xFF, 0x03,  //   Logical Maximum (1023)
                                                      0x19, 0x00,        //   Usage Minimum (0)
                                                      0x2A, 0xFF, 0x03,  //   Usage Maximum (1023)
                                                      0x75, 0x10,        //   Report Size (16)
                                                      0x95, 0x02,        //   Report Count (2)
                                                      0x81, 0x00,        //   Input (Data, Array)
                                                      0xC0,              // End Collection
                                                  }};

// A command interface with report ids: input 3, output 4, feature 5.
inline const NamedDescriptor kVendorWithIds{"vendor_with_ids",
                                            {
                                                0x06, 0xA0, 0xFF,  // Usage Page (0xFFA0)
                                                0x09, 0x01,        // Usage (1)
                                                0xA1, 0x01,        // Collection (Application)
                                                0x15, 0x00,        //   Logical Minimum (0)
                                                0x26, 0xFF, 0x00,  //   Logical Maximum (255)
                                                0x75, 0x08,        //   Report Size (8)
                                                0x85, 0x03,        //   Report ID (3)
                                                0x95, 0x07,        //   Report Count (7)
                                                0x09, 0x01,        //   Usage (1)
                                                0x81, 0x02,        //   Input (Data, Variable, Absolute)
                                                0x85, 0x04,        //   Report ID (4)
                                                0x95, 0x01,        //   Report Count (1)
                                                0x09, 0x02,        //   Usage (2)
                                                0x91, 0x02,        //   Output (Data, Variable, Absolute)
                                                0x85, 0x05,        //   Report ID (5)
                                                0x95, 0x02,        //   Report Count (2)
                                                0x09, 0x03,        //   Usage (3)
                                                0x09, 0x04,        //   Usage (4)
                                                0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
                                                0xC0,              // End Collection
                                            }};

inline const std::vector<const NamedDescriptor*> kAllDescriptors = {
    &kVendorCommands, &kConsumerButtons, &kSixteenButtons,      &kEightButtons,
    &kAxes,           &kMouse,           &kKeyboardAndConsumer, &kVendorWithIds,
};

}  // namespace hestora::platform::hid::test
