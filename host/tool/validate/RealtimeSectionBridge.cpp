/*
 * Gives the C watchers the host's real-time section state as 1 or 0.
 */
#include "RealtimeWatch.h"
#include "nalto/host/AllocationCounter.h"

extern "C" int naltoRealtimeSectionOpen(void) { return nalto::host::realtimeSectionOpen() ? 1 : 0; }
