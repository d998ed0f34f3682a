/*
 * Registers the wizard's texts under the ids by which the pages and the sheet look them up. Pages
 * load theirs while being constructed, so this has to run before any page is created.
 */
#include "wizard/resources/Resources.h"

#include "platform/ui/resources.h"
#include "wizard/resources/resource.h"

namespace hestora::wizard {

void RegisterStrings() {
  using ui::RegisterString;
  // Adjacent literals are joined without a separator, so each piece must carry its own space at
  // the break. The \n\n pairs put an empty line between the steps.
  RegisterString(IDS_CONNECT_STEPS,
                 "1) Make sure the TalvioII is NOT connected to the PC \n\n2) Press the two "
                 "buttons on the top right of the Talvio and keep them pressed \n\n3) Plugin the "
                 "device to the USB-port (if this is the first time you switch the device into "
                 "upgrade mode, all LEDs of the device might light up indicating that the device "
                 "is now in upgrade mode). \n\nNow you can release the 2 buttons.");
  RegisterString(IDS_CONNECT_TITLE, "Device Connection Page");
  RegisterString(IDS_CONNECT_SUBTITLE, "Steps to connect your Talvio");
  RegisterString(IDS_DRIVER_TITLE, "Driver Installation Page");
  RegisterString(IDS_DRIVER_SUBTITLE, "Steps to install the needed driver");
  // Steps 1 and 2 stand above the folder field, which is the directory "shown below";
  // IDS_DRIVER_NOTE goes on with step 3 underneath it. Renumber the two texts together.
  RegisterString(IDS_DRIVER_STEPS,
                 "1) Windows has detected a new USB-device and is now looking for a driver.\n\n2) "
                 "If it doesn't find the driver automatically, point to the directory shown below");
  // The text is a printf-style format with one %s, so it has to be formatted with exactly one
  // string before it is shown.
  RegisterString(IDS_NO_FIRMWARE_FILES, "No firmware files match mask \"%s\"");
  RegisterString(IDS_DOWNLOAD_TITLE, "Firmware Download Page");
  RegisterString(IDS_DOWNLOAD_SUBTITLE, "Here you can select and load the firmware for your device.");
  RegisterString(IDS_WELCOME_INTRO, "This wizard helps you to load the firmware upgrade onto your Talvio device.");
  RegisterString(IDS_WELCOME_CONTINUE, "To continue, click Next.");
  // The sheet shows this with OK and Cancel when the user presses Cancel; OK goes on with closing
  // and Cancel returns to the wizard.
  RegisterString(IDS_CANCEL_WARNING,
                 "If your device is already in FirmwareUprgade-Mode, it will not work again "
                 "untill you actually upgrade its firmware.");
  RegisterString(IDS_COMPLETED, "The firmware upgrade of your device is successfuly completed.");
  RegisterString(IDS_DRIVER_NOTE,
                 "The driver is not digitally signed, therefore you need to accept for succesful "
                 "upgrade installation.\n\n3) If everything went well, you should see a \"TI DFU "
                 "class driver\" device in the device manager.\n\n 4) Once the driver is "
                 "installed press the test button and if the device is found, you will be able to "
                 "move on to the next page.");
  RegisterString(IDS_STATUS_TITLE, "Device status page");
  RegisterString(IDS_STATUS_SUBTITLE, "Information about connected device(s)");
}

}  // namespace hestora::wizard
