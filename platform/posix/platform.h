// platform.h - the Win32 names over POSIX, and the path rules of Linux.
#ifndef PLATFORM_POSIX_PLATFORM_H
#define PLATFORM_POSIX_PLATFORM_H

#include "windows.h"

// On Linux only the slash separates; backslash and colon are name characters.
#define PATH_SEPARATORS "/"
#define NEWLINE "\n"
#define NULL_DEVICE "/dev/null"

// A writer holding the file is let go with an event (writers.cpp), and a
// look refused for a moment by a lease's holder is tried again by the
// layer itself (looks.cpp); a look once a second while a writer holds the
// file bounds what a close the events did not tell can cost.
#define HELD_LOOK_MS 1000

// The tick count moves on every millisecond; a reading may be nearly one
// old.
#define TICK_STEP_MS 1

// The text of -m: the argument's bytes as they came (options.cpp), quotes
// and all, whatever stands for it in the command line.
LPCSTR MatchTextOf(LPCSTR value);

#define USAGE_LINE "changewait [OPTION]... FILE"
#define OPTION_LINES                                                                           \
	"  -t, --timeout=SECONDS  give up once SECONDS have passed (0: never)" NEWLINE \
	"  -s, --settle=SECONDS   end only once FILE has then stood still for SECONDS" NEWLINE   \
	"  -p, --present          a FILE that holds data at the start ends the wait" NEWLINE      \
	"  -c, --complete         end only once no process has FILE open for writing" NEWLINE    \
	"                         or, where the kernel cannot tell, once still for 1 s" NEWLINE  \
	"  -m, --match=TEXT       end only once data written to FILE holds TEXT" NEWLINE         \
	"  -g, --gone             end once FILE is gone instead" NEWLINE                        \
	"  -h, --help             this text;  -V, --version  the version" NEWLINE                 \
	"SECONDS: 2.5, 1e3, 90s, 10m, 1h, 1d or inf." NEWLINE                                      \
	"Options may follow FILE too. A FILE that begins with a dash follows --," NEWLINE         \
	"or is given as ./-FILE." NEWLINE

#endif
