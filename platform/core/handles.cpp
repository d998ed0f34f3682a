/*
 * Keeps the one process-wide table from handles to kernel objects, along with what waitable
 * objects share: the state lock and the step that brings a system signal in line with an object's
 * state.
 */
#include "platform/core/handles.h"

#include "platform/core/handle_table.h"
#include "platform/core/kernel_object.h"
#include "platform/core/last_error.h"

namespace hestora::platform {

namespace detail {

namespace {

HandleTable<KernelObject>& Objects() {
  static HandleTable<KernelObject> table;
  return table;
}

}  // namespace

StateLock& WaitableObject::StateMutex() {
  static StateLock* lock = new StateLock;  // never destroyed: threads may end during exit
  return *lock;
}

void WaitableObject::Publish() {
  const bool signalled = Signalled();
  // Raising or lowering only on a change keeps the Linux signal's counter at 0 or 1, as Signal
  // relies on.
  if (signalled == m_raised) return;
  if (signalled) {
    m_signal.Raise();
  } else {
    m_signal.Lower();
  }
  m_raised = signalled;
}

HANDLE InsertObject(std::shared_ptr<KernelObject> object) { return Objects().Insert(std::move(object)); }

std::shared_ptr<KernelObject> FindObject(HANDLE handle) { return Objects().Find(handle); }

}  // namespace detail

bool CloseHandle(HANDLE handle) {
  // The table's lock is already released when the returned reference goes, so an object's
  // destructor does not run under it.
  if (!detail::Objects().Remove(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

}  // namespace hestora::platform
