/*
 * Forwards events to the platform layer as opaque handles, which the caller must close.
 */
#include "bench/win32/layer_events.h"

#include "platform/core/events.h"
#include "platform/core/waits.h"

namespace hestora::bench {

namespace hp = hestora::platform;

// Automatic reset lets PingPong reuse one event each trip.
void* MakeLayerEvent() { return hp::CreateEvent(nullptr, false, false, nullptr); }

void SetLayerEvent(void* event) { hp::SetEvent(event); }

// Has no timeout, so each wait needs its own set.
void WaitForLayerEvent(void* event) { hp::WaitForSingleObject(event, hp::INFINITE); }

void CloseLayerEvent(void* event) { hp::CloseHandle(event); }

}  // namespace hestora::bench
