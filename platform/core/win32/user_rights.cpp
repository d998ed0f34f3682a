#include "platform/core/user_rights.h"

#include <windows.h>

namespace hestora::platform {

// The group as the token has it: present and enabled, which a filtered token
// of a user who has not elevated does not have.
bool detail::SystemSaysAdministrator() {
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!::AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators)) {
    return false;
  }
  BOOL member = FALSE;
  const bool checked = ::CheckTokenMembership(nullptr, administrators, &member);
  ::FreeSid(administrators);
  return checked && member;
}

}  // namespace hestora::platform
