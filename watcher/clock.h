// clock.h - the time the bound and the quiet periods count, and how long a wait may last.
#ifndef WATCHER_CLOCK_H
#define WATCHER_CLOCK_H

#include "platform.h"

// The longest single wait: the tick count is read at least this often, so
// that its wrap after 49.7 days is only ever a difference.
const DWORD LONGEST_WAIT_MS = 0x7FFFFFFF;

// No bound at all: more milliseconds than any clock counts.
const ULONGLONG NO_BOUND = ~(ULONGLONG)0;

extern ULONGLONG BoundMs;  // milliseconds from the start, or NO_BOUND

// When the quiet period under way ends; NO_BOUND while none runs. Each
// look sets it; the next wait lasts until then, and not longer.
extern ULONGLONG QuietDue;

// Marks the start, from which the bound is counted.
void StartClock(void);

// Milliseconds since the start.
ULONGLONG Now(void);

// Whether the bound has passed for certain.
BOOL BoundPassed(void);

// Whether quiet milliseconds have passed since since; if not yet, sets
// QuietDue to when they will have.
BOOL StoodStill(ULONGLONG since, ULONGLONG quiet);

// How long the next wait may last: until the held file's next look, the
// end of the quiet period or the bound, whichever comes first.
DWORD NextWaitMs(BOOL held);

#endif
