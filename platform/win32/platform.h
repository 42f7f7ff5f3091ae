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

#define USAGE_LINE "changewait [/T:SECONDS] [/S:SECONDS] [/P] [/C] FILE"
#define OPTION_LINES                                                                \
	"  /T:SECONDS  give up once SECONDS have passed" NEWLINE \
	"  /S:SECONDS  end only once FILE has then stood still for SECONDS" NEWLINE   \
	"  /P          a FILE that already holds data ends the wait at once" NEWLINE  \
	"  /C          end only once no process has FILE open for writing" NEWLINE \
	"SECONDS is a number, with a fraction or a unit: 2.5, 90s, 10m, 1h, 1d." NEWLINE \
	"Switches may follow FILE too; a FILE that looks like one is quoted." NEWLINE

#endif
