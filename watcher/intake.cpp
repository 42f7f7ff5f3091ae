// intake.cpp - the options and the file name from the command line.
#include "intake.h"

#include "changewait.h"
#include "search.h"
#include "token.h"

LPSTR WrongOption;

// Where a time stops growing, in milliseconds: thirty thousand years is
// no bound in practice, and the milliseconds then stay far from wrapping.
static const ULONGLONG MOST_MS = 1000000000000000ull;

// The seconds a unit after the number stands for: seconds, minutes, hours
// or days, as timeout(1) reads them; 0 for anything else.
static DWORD UnitSeconds(CHAR c)
{
	return c == 's' ? 1 : c == 'm' ? 60 : c == 'h' ? 3600 : c == 'd' ? 86400 : 0;
}

static BOOL IsDigit(CHAR c)
{
	return c >= '0' && c <= '9';
}

// Whether text is word, in upper or lower case.
static BOOL IsWord(LPCSTR text, LPCSTR word)
{
	for (; *word != '\0'; text++, word++)
		if ((*text | 0x20) != *word)
			return FALSE;
	return *text == '\0';
}

// Adds a digit's milliseconds, already times its unit, at a decimal place
// from 0 up, to a number that stops growing at MOST_MS.
static ULONGLONG AddPlaced(ULONGLONG to, DWORD scaled, int place)
{
	ULONGLONG value = scaled;
	for (; place > 0 && value < MOST_MS; place--)
		value *= 10;
	to += value;
	return to < MOST_MS ? to : MOST_MS;
}

// A digit's milliseconds below a millisecond's place, rounded up: each
// place down to the billionths is divided exactly; below those, a digit
// adds less than a thousandth of a millisecond at most, and all of them
// together one millisecond.
static DWORD PlacedBelow(DWORD scaled, int place, BOOL *beyond)
{
	if (place < -9) {
		*beyond = *beyond || scaled != 0;
		return 0;
	}
	DWORD divisor = 1;
	for (; place < 0; place++)
		divisor *= 10;
	const DWORD part = scaled / divisor;
	return part * divisor == scaled ? part : part + 1;
}

// Reads an exponent's sign and digits at *p into *exponent; one past any
// thousands of places stays that.
static BOOL ReadExponent(LPCSTR *p, int *exponent)
{
	const BOOL negative = **p == '-';
	if (**p == '-' || **p == '+')
		(*p)++;
	if (!IsDigit(**p))
		return FALSE;
	for (*exponent = 0; IsDigit(**p); (*p)++)
		if (*exponent < 100000)
			*exponent = *exponent * 10 + (**p - '0');
	if (negative)
		*exponent = -*exponent;
	return TRUE;
}

BOOL ReadSeconds(LPCSTR text, ULONGLONG *ms)
{
	if (IsWord(text, "inf") || IsWord(text, "infinity")) {
		*ms = NO_BOUND;
		return TRUE;
	}
	int digits = 0, whole = 0, exponent = 0;
	BOOL point = FALSE;
	LPCSTR p = text;
	for (;; p++) {
		if (*p == '.' && !point)
			point = TRUE;
		else if (IsDigit(*p))
			digits++, whole += !point;
		else
			break;
	}
	const LPCSTR end = p;
	if (digits == 0 || ((*p == 'e' || *p == 'E') && (p++, !ReadExponent(&p, &exponent))))
		return FALSE;
	const DWORD unit = *p == '\0' ? 1 : UnitSeconds(*p);
	if (unit == 0 || (*p != '\0' && p[1] != '\0'))
		return FALSE;
	// Each digit times the unit, at its place in milliseconds as the
	// exponent moves it; only an exact zero is 0.
	ULONGLONG total = 0;
	BOOL beyond = FALSE;
	int place = whole - 1 + exponent + 3;
	for (p = text; p < end; p++) {
		if (*p == '.')
			continue;
		const DWORD scaled = (DWORD)(*p - '0') * unit;
		if (place >= 0)
			total = AddPlaced(total, scaled, place);
		else
			total += PlacedBelow(scaled, place, &beyond);
		place--;
	}
	total += beyond;
	*ms = total < MOST_MS ? total : MOST_MS;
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

// The option that waits for the name to be free, and the first option met
// that excludes it.
static LPSTR Gone, Excluded;

// Reads a time's value after its switch; 0 for the bound is none, as
// timeout(1) reads it, and a quiet period never ends that lasts forever.
static Intake TakeTime(LPSTR option, CHAR letter, LPSTR *cursor)
{
	if (option[2] == '\0' || option[3] == '\0')
		return MISSING_TIME;
	WrongOption = option;
	*cursor = option + 3;
	ULONGLONG ms;
	if (!ReadSeconds(*cursor, &ms) || (letter == 's' && ms == NO_BOUND))
		return BAD_TIME;
	if (letter == 't')
		BoundMs = ms == 0 ? NO_BOUND : ms;
	else
		SettleMs = ms;
	return TAKEN_FILE;
}

static Intake TakeText(LPSTR option)
{
	if (option[2] == '\0' || option[3] == '\0')
		return MISSING_TEXT;
	MatchText = MatchTextOf(option + 3);
	MatchLength = lstrlenA(MatchText);
	if (MatchLength == 0)
		return MISSING_TEXT;
	return MatchLength > MAX_MATCH ? LONG_TEXT : TAKEN_FILE;
}

// Sets what one option asks for; *cursor is left at what is wrong.
static Intake TakeOption(LPSTR *cursor)
{
	const LPSTR option = *cursor;
	const CHAR letter = option[1] == '?' ? '?' : (CHAR)(option[1] | 0x20);
	if (letter == 't' || letter == 's')
		return TakeTime(option, letter, cursor);
	if (letter == 'p' || letter == 'c' || letter == 'm')
		Excluded = Excluded == NULL ? option : Excluded;
	if (letter == 'm')
		return TakeText(option);
	if (option[2] != '\0')
		return UNKNOWN_OPTION;
	if (letter == 'p')
		EndIfPresent = TRUE;
	else if (letter == 'c')
		EndIfComplete = TRUE;
	else if (letter == 'g')
		EndIfGone = TRUE, Gone = option;
	else
		return letter == '?' ? ASKED_USAGE : UNKNOWN_OPTION;
	return TAKEN_FILE;
}

Intake TakeArguments(LPSTR *cursor)
{
	EndIfPresent = EndIfComplete = EndIfGone = FALSE;
	BoundMs = NO_BOUND;
	SettleMs = 0;
	MatchLength = 0;
	Excluded = NULL;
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
	if (EndIfGone && Excluded != NULL) {
		WrongOption = Gone;
		*cursor = Excluded;
		return EXCLUSIVE;
	}
	if (file != NULL)
		*cursor = file;
	return TAKEN_FILE;
}
