/*
 * Builds the wizard's six dialog templates in code and registers them with the framework. Each
 * function returns one template, with its controls made by the Label and Control helpers, and
 * RegisterDialogs hands them all over. Positions and sizes are in dialog units, which scale with
 * the dialog's font. Control ids need to be unique only within one dialog, so IDC_TITLE and
 * IDC_STEPS appear in two each. A text of "Static" is a placeholder for what a page writes there
 * at run time.
 */
#include "platform/ui/resources.h"
#include "wizard/resources/Resources.h"
#include "wizard/resources/resource.h"

namespace hestora::wizard {

namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::DialogTemplate;
using ui::IDC_STATIC;

// Passed for the visible parameter, so false is the value that hides a control.
constexpr bool kHidden = false;

// The templates read as tables, one control a line.
// clang-format off

ControlTemplate Label(int id, int x, int y, int cx, int cy, std::string text, bool visible = true,
                      ui::DWORD style = 0) {
  return {id, ControlKind::StaticText, x, y, cx, cy, std::move(text), style, visible, 0};
}

// Style comes before visible here, but after it in Label. A mix-up still compiles, because bool
// and DWORD convert to each other: kHidden in the style place would become style 0 and leave the
// control visible.
ControlTemplate Control(int id, ControlKind kind, int x, int y, int cx, int cy, std::string text,
                        ui::DWORD style = 0, bool visible = true) {
  return {id, kind, x, y, cx, cy, std::move(text), style, visible, 0};
}

// The title is not part of the page's data exchange, so its text here is the one shown; the other
// two are replaced. The labels start at x 126 or more to leave the left side to the watermark.
DialogTemplate Welcome() {
  return {IDD_WELCOME, "Welcome page", 316, 193, "MS Shell Dlg", 8,
          {
              Label(IDC_TITLE, 126, 21, 172, 36, "Welcome to the Firmware Upgrade Wizard"),
              Label(IDC_WELCOME_INTRO, 130, 57, 161, 101, "Static"),
              Label(IDC_WELCOME_CONTINUE, 127, 167, 163, 18, "Static"),
          }};
}

DialogTemplate Complete() {
  return {IDD_COMPLETE, "Completion Page", 316, 193, "MS Shell Dlg", 8,
          {
              Label(IDC_TITLE, 126, 21, 172, 36, "Completing the Firmware Upgrade Wizard"),
              Label(IDC_COMPLETED, 130, 57, 161, 35, "Static"),
              Control(IDC_START_AGAIN, ControlKind::CheckBox, 130, 113, 161, 10,
                      "Start wizard again to upgrade another device"),
          }};
}

// Only the count and status lines start out visible. The version rows, the Refresh button and the
// administrator line stay hidden until they are shown at run time.
DialogTemplate DeviceStatus() {
  return {IDD_DEVICE_STATUS, "Device status", 315, 143, "MS Shell Dlg", 8,
          {
              Label(IDC_DEVICE_COUNT, 7, 7, 301, 50, "Static"),
              Control(IDC_REFRESH, ControlKind::PushButton, 132, 104, 50, 14, "Refresh", 0, kHidden),
              Label(IDC_CURRENT_VERSION_LABEL, 7, 55, 112, 8, "Current firmware version:", kHidden),
              Label(IDC_CURRENT_VERSION, 124, 55, 70, 8, "", kHidden),
              Label(IDC_SUGGESTED_VERSION_LABEL, 7, 68, 111, 8, "Suggested firmware version:", kHidden),
              Label(IDC_SUGGESTED_VERSION, 124, 68, 70, 8, "", kHidden),
              Label(IDC_STATUS, 7, 81, 301, 8, "Firmware upgrade needed/not needed."),
              Label(IDC_NO_ADMIN, 7, 123, 301, 8,
                    "No administrator rights present. Administrator rights are required to upgrade "
                    "firmware.",
                    kHidden),
          }};
}

DialogTemplate DeviceConnect() {
  // SS_REALSIZEIMAGE asks for the bitmap at its own size, 314 by 164, so the 15 by 13 given here
  // does not scale it.
  ControlTemplate picture = Control(IDC_BUTTONS_PICTURE, ControlKind::Picture, 49, 75, 15, 13, "",
                                    ui::SS_REALSIZEIMAGE);
  // Control has no parameter for a bitmap, so the id is set afterwards, and before picture is
  // copied into the list below.
  picture.bitmapId = IDB_CONNECT_BUTTONS;
  return {IDD_DEVICE_CONNECT, "Device Connection Page", 315, 143, "MS Shell Dlg", 8,
          {
              Label(IDC_STEPS, 8, 0, 298, 82, "Static"),
              picture,
          }};
}

// The folder is a read-only edit field, so the user can select and copy the path, and scroll it
// when it is wider than the field. The test button must stay in the template even though it is
// hidden: the page binds a member to it and changes its caption, while a timer does the checking.
DialogTemplate DriverInstall() {
  return {IDD_DRIVER_INSTALL, "Driver Installation Page", 315, 143, "MS Shell Dlg", 8,
          {
              Label(IDC_STEPS, 8, 0, 298, 32, "Static"),
              Control(IDC_DRIVER_FOLDER, ControlKind::Edit, 8, 34, 298, 16, "",
                      ui::ES_READONLY | ui::ES_AUTOHSCROLL | ui::WS_BORDER),
              Label(IDC_DRIVER_NOTE, 8, 54, 298, 66, "Static"),
              Control(IDC_TEST_DEVICE, ControlKind::PushButton, 277, 121, 29, 17, "Test device", 0,
                      kHidden),
              Label(IDC_WAIT_STATUS, 51, 129, 213, 8, "Waitiing for device to be available...", true,
                    ui::SS_CENTER),
          }};
}

// The hidden device status pair lies in the same place as the note, so showing it means hiding the
// note first. Labels with IDC_STATIC share one id and cannot be told apart by it. CBS_SORT orders
// the list by text, so an entry's index need not match the order of insertion. The list's height
// of 67 includes its dropped-down part.
DialogTemplate FirmwareLoad() {
  return {IDD_FIRMWARE_LOAD, "Firmware Download Page", 315, 143, "MS Shell Dlg", 8,
          {
              Label(IDC_STATIC, 7, 7, 79, 17, "Device status:", kHidden),
              Label(IDC_DEVICE_STATE, 75, 7, 231, 17, "Status", kHidden),
              Label(IDC_STATIC, 7, 7, 299, 20,
                    "Note: It is very important to load the upgrade that belongs to your device. "
                    "Loading the wrong upgrade onto your device could stop it from working properly."),
              Label(IDC_STATIC, 7, 29, 299, 17, "Model name / Firmware"),
              Control(IDC_FIRMWARE_LIST, ControlKind::DropDownList, 7, 48, 232, 67, "",
                      ui::CBS_SORT | ui::WS_VSCROLL),
              Control(IDC_BROWSE_FOLDER, ControlKind::PushButton, 240, 48, 17, 12, "..."),
              Control(IDC_READ_ME, ControlKind::DefPushButton, 263, 48, 43, 12, "Read me"),
              Label(IDC_DESCRIPTION, 9, 64, 297, 18, ""),
              Label(IDC_PROCEDURE_STATUS, 7, 89, 79, 17, "Status", true, ui::SS_CENTER),
              Control(IDC_PROGRESS, ControlKind::ProgressBar, 86, 88, 220, 11, ""),
          }};
}

// clang-format on

}  // namespace

// A template missing from this list is never registered. The loop variable is a copy, since
// elements of an initializer list are const and could not be moved from.
void RegisterDialogs() {
  for (auto dialog : {Welcome(), DeviceStatus(), DeviceConnect(), DriverInstall(), FirmwareLoad(), Complete()})
    ui::RegisterDialog(std::move(dialog));
}

}  // namespace hestora::wizard
