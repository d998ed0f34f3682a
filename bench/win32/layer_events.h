// The platform layer's events for the benchmark, under names the system's
// headers leave alone (they define CreateEvent and friends as macros).
#pragma once

namespace hestora::bench {

void* MakeLayerEvent();  // automatic reset, not signalled
void SetLayerEvent(void* event);
void WaitForLayerEvent(void* event);
void CloseLayerEvent(void* event);

}  // namespace hestora::bench
