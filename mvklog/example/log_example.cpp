// Logs a little of everything through the library: run it with
// MVK_WINDOWS_DIR pointing at a folder that holds EXAMPLE.INI.
#include <cstdint>
#include <cstdio>

#include "mvklog/mvklog.h"

// Every call below passes this same name, because the library looks up the record that fnLOGInit
// created by comparing names.
#define MODULE "EXAMPLE"

int main(int argc, char** argv) {
  const char* settings = argc > 1 ? argv[1] : "EXAMPLE.INI";
  // This has to come first: an entry call for a name without a record returns LOG_NOT_INITIALIZED.
  int result = fnLOGInit(MODULE, __FILE__, __LINE__, settings);
  if (result != 0) {
    std::fprintf(stderr, "fnLOGInit failed with code %d\n", result);
    return 1;
  }
  fnLOGFunction(MODULE, __FILE__, __LINE__, "CExample::Run()");
  fnLOGFunctionParam(MODULE, __FILE__, __LINE__, "hidDevId", "%d", 2);
  // The value parameter is an intptr_t, so a text travels as its address.
  fnLOGFunctionParam(MODULE, __FILE__, __LINE__, "deviceType", "%s", reinterpret_cast<intptr_t>("M2100"));
  fnLOGFunctionParam(MODULE, __FILE__, __LINE__, "vendorProduct", "%8X", static_cast<intptr_t>(0x04102E7A));
  fnLOGVariable(MODULE, __FILE__, __LINE__, "versionNumber", "%u", 1613);
  // The text has 136 characters and a comment line takes 75, so it is logged as 75 and 61.
  fnLOGComment(MODULE, __FILE__, __LINE__,
               "Waiting for the microphone to restart in firmware-upgrade mode; this comment is long enough to be "
               "continued on a second line of the log.");
  fnLOGNumErr(MODULE, __FILE__, __LINE__, -5, "The device did not answer the command frame.");
  return 0;
}
