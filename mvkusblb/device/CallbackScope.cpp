/*
 * Counts the open callback scopes of each thread, so Inside() stays true until the outermost
 * nested scope ends and other threads are unaffected.
 */
#include "mvkusblb/device/CallbackScope.h"

namespace hestora::mvkusblb {

namespace {
thread_local int t_depth = 0;
}

CallbackScope::CallbackScope() { ++t_depth; }
CallbackScope::~CallbackScope() { --t_depth; }
bool CallbackScope::Inside() { return t_depth > 0; }

}  // namespace hestora::mvkusblb
