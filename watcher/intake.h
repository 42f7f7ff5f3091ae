// intake.h - the options and the file name from the command line.
#ifndef WATCHER_INTAKE_H
#define WATCHER_INTAKE_H

#include "platform.h"

// What the command line asked for. On a usage error the cursor points to
// the option, or the value, that is wrong.
enum Intake { TAKEN_FILE, ASKED_USAGE, UNKNOWN_OPTION, MISSING_TIME, BAD_TIME };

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

// Reads a decimal number of seconds, with a fraction or without, and
// optionally followed by a unit (s, m, h or d), into milliseconds, rounded
// up, so that a bound is never shorter than asked. FALSE unless the text
// is digits with at most one point among them, and at most the unit.
BOOL ReadSeconds(LPCSTR text, ULONGLONG *ms);

#endif
