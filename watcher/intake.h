// intake.h - the options and the file name from the command line.
#ifndef WATCHER_INTAKE_H
#define WATCHER_INTAKE_H

#include "platform.h"

// What the command line asked for. On a usage error the cursor points to
// the option, or the value, that is wrong, and WrongOption to the switch
// it belongs to (its first two characters, as written); where two options
// exclude each other, to the one that waits for the name to be free, and
// the cursor to the other.
enum Intake {
	TAKEN_FILE,
	ASKED_USAGE,
	UNKNOWN_OPTION,
	MISSING_TIME,
	BAD_TIME,
	MISSING_TEXT,
	LONG_TEXT,
	EXCLUSIVE
};

extern LPSTR WrongOption;

// Passes over the program's name and takes the options, before the file or
// after it, setting what they ask of the wait (nothing, where there are
// none), and isolates the file's argument in place: afterwards *cursor
// points to it, without quotes and zero-terminated. The file is the first
// argument that is no option; arguments after it are ignored, and after
// "--" no argument is an option. An option is '/', one letter or '?', then
// the token's end or a colon: "/data/out.txt" is a file, and so is a token
// that begins with a quote, unless it holds a switch's value where the
// colon separates path parts (Windows), where no file can be so named.
Intake TakeArguments(LPSTR *cursor);

// Reads a decimal number of seconds, with a fraction or without, and an
// exponent or without (1e3, 2.5E-1), optionally followed by a unit (s, m,
// h or d), into milliseconds, rounded up, so that no time is shorter than
// asked and only an exact zero is 0; "inf" or "infinity" in any case is
// NO_BOUND. FALSE for anything else.
BOOL ReadSeconds(LPCSTR text, ULONGLONG *ms);

#endif
