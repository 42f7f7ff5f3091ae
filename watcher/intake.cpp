// intake.cpp - the options and the file name from the command line.
#include "intake.h"

#include "changewait.h"
#include "token.h"

// Where a number of seconds stops growing: thirty thousand years is no
// bound in practice, and the milliseconds then stay far from wrapping.
static const ULONGLONG MOST_SECONDS = 1000000000000ull;

// The seconds a unit after the number stands for: seconds, minutes, hours
// or days, as timeout(1) reads them; 0 for anything else.
static ULONGLONG UnitSeconds(CHAR c)
{
	return c == 's' ? 1 : c == 'm' ? 60 : c == 'h' ? 3600 : c == 'd' ? 86400 : 0;
}

BOOL ReadSeconds(LPCSTR text, ULONGLONG *ms)
{
	ULONGLONG whole = 0, billionths = 0;
	int digits = 0, places = -1;  // places after the point; -1: none yet
	BOOL beyond = FALSE;          // a digit past the billionths that is not 0
	LPCSTR p = text;
	for (; *p != '\0'; p++) {
		if (*p == '.' && places < 0) {
			places = 0;
			continue;
		}
		if (*p < '0' || *p > '9')
			break;
		const int digit = *p - '0';
		digits++;
		if (places < 0)
			whole = whole < MOST_SECONDS ? whole * 10 + (ULONGLONG)digit : MOST_SECONDS;
		else if (places < 9)
			billionths = billionths * 10 + (ULONGLONG)digit, places++;
		else if (digit != 0)
			beyond = TRUE;
	}
	const ULONGLONG unit = *p == '\0' ? 1 : UnitSeconds(*p);
	if (digits == 0 || unit == 0 || (*p != '\0' && p[1] != '\0'))
		return FALSE;
	for (places = places < 0 ? 0 : places; places < 9; places++)
		billionths *= 10;
	const ULONGLONG seconds = whole * unit;
	if (seconds >= MOST_SECONDS) {
		*ms = MOST_SECONDS * 1000;
		return TRUE;
	}
	*ms = seconds * 1000 + ((billionths + (beyond ? 1 : 0)) * unit + 999999) / 1000000;
	return TRUE;
}

static BOOL IsLetter(CHAR c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether a token, cut from the command line, is a switch: '/', one letter
// or '?', then its end or a colon. Its first character as written tells a
// quoted one, which names a file ("/P" is \\P on Windows); only where the
// colon separates path parts can no file be named "/T:5", so there a
// quoted switch with a value is one as well.
static BOOL IsSwitch(LPCSTR token, CHAR first)
{
	if (token[0] != '/' || !(IsLetter(token[1]) || token[1] == '?') || (token[2] != '\0' && token[2] != ':'))
		return FALSE;
	return first == '/' || (first == '"' && token[2] == ':' && IsPathSeparator(':'));
}

// Sets what one option asks for; *cursor is left at what is wrong.
static Intake TakeOption(LPSTR *cursor)
{
	const LPSTR option = *cursor;
	const CHAR letter = option[1] == '?' ? '?' : (CHAR)(option[1] | 0x20);
	if (letter == 't' || letter == 's') {
		if (option[2] == '\0' || option[3] == '\0')
			return MISSING_TIME;
		*cursor = option + 3;
		return ReadSeconds(*cursor, letter == 't' ? &BoundMs : &SettleMs) ? TAKEN_FILE : BAD_TIME;
	}
	if (option[2] != '\0')
		return UNKNOWN_OPTION;
	if (letter == 'p')
		EndIfPresent = TRUE;
	else if (letter == 'c')
		EndIfComplete = TRUE;
	else
		return letter == '?' ? ASKED_USAGE : UNKNOWN_OPTION;
	return TAKEN_FILE;
}

Intake TakeArguments(LPSTR *cursor)
{
	EndIfPresent = EndIfComplete = FALSE;
	BoundMs = NO_BOUND;
	SettleMs = 0;
	TakeToken(cursor, ARG_TOKEN_FLAGS);
	LPSTR file = NULL;
	BOOL switches = TRUE;  // until "--"
	for (;;) {
		while (IsBlank(**cursor))
			(*cursor)++;
		const CHAR first = **cursor;
		if (first == '\0')
			break;
		const LPSTR token = *cursor;
		const LPSTR rest = CutToken(token, ARG_TOKEN_FLAGS);
		if (switches && IsSwitch(token, first)) {
			const Intake taken = TakeOption(cursor);
			if (taken != TAKEN_FILE)
				return taken;
		} else if (switches && first == '-' && token[1] == '-' && token[2] == '\0') {
			switches = FALSE;
		} else if (file == NULL) {
			file = token;
		}
		*cursor = rest;
	}
	if (file != NULL)
		*cursor = file;
	return TAKEN_FILE;
}
