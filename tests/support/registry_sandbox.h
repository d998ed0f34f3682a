// HKEY_CURRENT_USER of this process moved somewhere fresh for as long as the
// sandbox lives, so that a test neither sees another's values nor touches the
// user's own: on Linux a store in a folder of its own (XDG_CONFIG_HOME), on
// Windows a key of its own that stands in for the root. It goes with
// everything in it at the end.
#pragma once

#include <string>

namespace hestora::tests {

class RegistrySandbox {
 public:
  RegistrySandbox();
  ~RegistrySandbox();
  RegistrySandbox(const RegistrySandbox&) = delete;
  RegistrySandbox& operator=(const RegistrySandbox&) = delete;

 private:
  // Linux: the folder; Windows: the key below the real HKEY_CURRENT_USER.
  std::string m_place;
  void* m_key = nullptr;
};

}  // namespace hestora::tests
