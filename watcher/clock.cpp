// clock.cpp - the time the bound and the quiet periods count.
#include "clock.h"

ULONGLONG BoundMs;
ULONGLONG QuietDue;

// The ticks are added up as differences since the last reading, so they
// may wrap in between.
static DWORD LastTick;
static ULONGLONG Elapsed;

void StartClock(void)
{
	LastTick = GetTickCount();
}

ULONGLONG Now(void)
{
	const DWORD now = GetTickCount();
	Elapsed += (DWORD)(now - LastTick);
	LastTick = now;
	return Elapsed;
}

// The tick count read at the start may have been about to move on, so the
// bound counts from one step of it later. NO_BOUND stays none.
static ULONGLONG BoundDue(void)
{
	return BoundMs == NO_BOUND ? NO_BOUND : BoundMs + TICK_STEP_MS;
}

BOOL BoundPassed(void)
{
	return Now() >= BoundDue();
}

// The tick count read at since may have been about to move on, so the
// period counts from one step of it later, as the bound does: never
// shorter than asked.
BOOL StoodStill(ULONGLONG since, ULONGLONG quiet)
{
	if (quiet == 0)
		return TRUE;
	const ULONGLONG due = since + quiet + TICK_STEP_MS;
	if (Now() >= due)
		return TRUE;
	QuietDue = due;
	return FALSE;
}

DWORD NextWaitMs(BOOL held)
{
	DWORD ms = INFINITE;
	if (held)
		ms = HELD_LOOK_MS;
	const ULONGLONG due = BoundDue();
	const ULONGLONG until = QuietDue < due ? QuietDue : due;
	if (until == NO_BOUND)
		return ms;
	const ULONGLONG now = Now();
	const ULONGLONG left = until > now ? until - now : 0;
	const DWORD bounded = left < LONGEST_WAIT_MS ? (DWORD)left : LONGEST_WAIT_MS;
	return bounded < ms ? bounded : ms;
}
