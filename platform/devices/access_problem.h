// Why a device that is present refused to be opened for lack of access, told
// so that a user can mend it: the device node, its permission and the rule
// that gives access. The backend that was refused records the text; a caller
// of CreateFile reads it on the same thread right after a failure with
// ERROR_ACCESS_DENIED, to log it. The simulated bus records nothing.
#pragma once

#include <string>

namespace hestora::devices {

// Empty unless the last CreateFile of this thread on a device was refused for
// lack of access and its backend said why.
std::string LastAccessProblem();

// For the backends and CreateFile.
void RecordAccessProblem(std::string text);
void ClearAccessProblem();

}  // namespace hestora::devices
