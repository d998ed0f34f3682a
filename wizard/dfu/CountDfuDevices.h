// How many devices in firmware-upgrade mode the DFU driver serves now.
#pragma once

namespace hestora::wizard {

// Counts the present DFU interfaces into count. On an enumeration failure
// shows "Error trying to find the DFU interface.", sets count to 0 and
// returns false.
bool CountDfuDevices(int& count);

}  // namespace hestora::wizard
