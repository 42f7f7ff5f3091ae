// platform.h - the real Win32 interface, and the path rules of Windows.
#ifndef PLATFORM_WIN32_PLATFORM_H
#define PLATFORM_WIN32_PLATFORM_H

#include <windows.h>

// Backslash, slash and the drive colon all end a directory part.
#define PATH_SEPARATORS "\\/:"
#define NEWLINE "\r\n"
#define NULL_DEVICE "NUL"

// A file held by another process may be let go without a notification,
// so it is looked at again this often (milliseconds) until it is.
#define HELD_LOOK_MS 100

// The tick count moves on at each tick of the system timer, every 10 to
// 16 ms; a reading may be nearly one tick old.
#define TICK_STEP_MS 16

// The text of /M:TEXT is the switch's value, as the command line's
// quotes leave it.
static inline LPCSTR MatchTextOf(LPCSTR value)
{
	return value;
}

#define USAGE_LINE "changewait [/T:SECONDS] [/S:SECONDS] [/P] [/C] [/M:TEXT] [/G] FILE"
#define OPTION_LINES                                                                \
	"  /T:SECONDS  give up once SECONDS have passed (0: never)" NEWLINE \
	"  /S:SECONDS  end only once FILE has then stood still for SECONDS" NEWLINE   \
	"  /P          a FILE that holds data at the start ends the wait" NEWLINE      \
	"  /C          end only once no process has FILE open for writing" NEWLINE \
	"  /M:TEXT     end only once data written to FILE holds TEXT" NEWLINE \
	"  /G          end once FILE is gone instead" NEWLINE \
	"SECONDS: 2.5, 1e3, 90s, 10m, 1h, 1d or inf." NEWLINE \
	"Switches may follow FILE; a FILE that looks like one is quoted." NEWLINE

#endif
