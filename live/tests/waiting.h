// How the feed tests wait: for the condition they check, with a bound that only a
// failing test reaches; and for what the feeds tell after a read (a write failure's
// message is posted to the event loop), by posting a marker behind it through the
// same queue and waiting until the marker ran.
#pragma once
#include "testing/eventturn.h"

// How long a test waits for what it checks (a loaded machine may be slow, never
// this slow).
inline constexpr int kPatience = 60000;   // ms

// True once everything posted before the call has run (false after kPatience).
inline bool RunPosted()
{
    return testsupport::QueuedEventsRan(kPatience);
}
