// options.cpp - the options, read by getopt_long, in the form the program reads.
//
// The program reads its options as Windows writes them (/T:60 /S:1 /P /C /G),
// before the file's argument, so one intake serves both. This makes that
// text from what getopt_long read: options stand anywhere before "--", as
// the C library permutes them (in order only under POSIXLY_CORRECT), and
// short ones bundle. What the intake cannot see, the way the user wrote an
// option, is told here: an unknown option and a missing value end the
// program with 2 and a line that names it as written.
#include "options.h"

#include "commandline.h"
#include "clock.h"
#include "console.h"
#include "intake.h"
#include "notify.h"
#include "search.h"

#include <getopt.h>
#include <stdio.h>
#include <string.h>

static const struct option LongOptions[] = {
        {"timeout", required_argument, nullptr, 't'}, {"settle", required_argument, nullptr, 's'},
        {"present", no_argument, nullptr, 'p'},       {"complete", no_argument, nullptr, 'c'},
        {"match", required_argument, nullptr, 'm'},   {"gone", no_argument, nullptr, 'g'},
        {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
};

// The options as Windows writes them, in pieces that the command line
// joins: /T:"SECONDS" /S:"SECONDS" /P /C /M:"*" /G, or /? alone. The
// values stay where argv holds them; the text of -m stays there whole
// (MatchTextOf), as no quoting in the command line could keep its quotes.
static const char *Pieces[16];
static const char *Match;

[[noreturn]] static void EndUsageError(const char *reason, const char *written)
{
	WriteErrorLine(reason, written);
	ExitProcess(2);
}

static const char SHORT_OPTIONS[] = ":t:s:pcm:ghV";

// The option as the user wrote it: a long one whole, up to any value; a
// short one as a dash and its letter, even within a bundle.
static const char *Written(const char *arg, int letter)
{
	static char written[64];
	if (strncmp(arg, "--", 2) != 0) {
		written[0] = '-';
		written[1] = static_cast<char>(letter);
		written[2] = '\0';
		return written;
	}
	const size_t length = strcspn(arg, "=");
	if (length >= sizeof written)
		return arg;
	memcpy(written, arg, length);
	written[length] = '\0';
	return written;
}

// The argument getopt_long has just finished with: an option refused
// whole, or the last one, that misses its value. (Within a bundle it has
// not; only the letter is named there.)
static const char *Finished(char **argv)
{
	return argv[optind - 1];
}

// A long option as "--" and its whole name, however the user shortened it.
static const char *LongName(int index)
{
	static char written[16];
	written[0] = written[1] = '-';
	strcpy(written + 2, LongOptions[index].name);
	return written;
}

// The option just read as the user wrote it: a long one by its whole name.
static const char *Named(int index, int letter)
{
	return index >= 0 ? LongName(index) : Written("-", letter);
}

// An unknown option: a long one whole, value and all, as getopt_long
// leaves no letter for it; else the unknown letter. A letter it knows
// comes back only for a long option given a value it does not take.
[[noreturn]] static void EndUnknown(char **argv)
{
	if (optopt != 0 && strchr(SHORT_OPTIONS + 1, optopt) != nullptr)
		EndUsageError("Option nimmt keinen Wert: ", Finished(argv));
	EndUsageError("Unbekannte Option: ", optopt == 0 ? Finished(argv) : Written("-", optopt));
}

// A time's value: a quote would be dropped on the way, and 6"0 read as 60;
// a quiet period must end.
static void CheckTime(int index, int c, const char *value)
{
	if (*value == '\0')
		EndUsageError("Zeitangabe fehlt: ", Named(index, c));
	ULONGLONG ms;
	if (strchr(value, '"') == nullptr && ReadSeconds(value, &ms) && !(c == 's' && ms == NO_BOUND))
		return;
	static char lead[64];
	(void)snprintf(lead, sizeof lead, "Ungültige Zeitangabe für %s: ", Named(index, c));
	EndUsageError(lead, value);
}

static void CheckText(int index, const char *value)
{
	if (*value == '\0')
		EndUsageError("Suchtext fehlt: ", Named(index, 'm'));
	if (strlen(value) > MAX_MATCH)
		EndUsageError("Suchtext zu lang: ", Named(index, 'm'));
}

// A command line not made from argv here keeps the text in itself.
LPCSTR MatchTextOf(LPCSTR value)
{
	return Match != nullptr ? Match : value;
}

static void AnswerVersion(void)
{
	static const char Version[] = "changewait " CHANGEWAIT_VERSION "\n";
	WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), Version, sizeof Version - 1, nullptr, nullptr);
	ExitProcess(0);
}

// Adds a piece, or a value's three, to the pieces from index n on.
static int Add(int n, const char *piece)
{
	Pieces[n] = piece;
	return n + 1;
}

static int AddValue(int n, const char *option, const char *value)
{
	return value == nullptr ? n : Add(Add(Add(n, option), value), "\" ");
}

// --gone and the first option met that it excludes, as written.
static char Gone[16], Excluded[16];

static void Remember(char *to, const char *written)
{
	if (*to == '\0')
		(void)snprintf(to, sizeof Gone, "%s", written);
}

int ReadOptions(int argc, char **argv, const char *const **options)
{
	const char *timeout = nullptr, *settle = nullptr;
	bool present = false, complete = false, gone = false;
	opterr = 0;
	for (;;) {
		int index = -1;
		const int c = getopt_long(argc, argv, SHORT_OPTIONS, LongOptions, &index);
		if (c == -1)
			break;
		if (c == 'h') {
			Add(0, "/? ");
			*options = Pieces;
			return argc;
		}
		if (c == 'V')
			AnswerVersion();
		if (c == '?')
			EndUnknown(argv);
		// A value missing can only be at the end.
		if (c == ':')
			EndUsageError(optopt == 'm' ? "Suchtext fehlt: " : "Zeitangabe fehlt: ",
				      Written(Finished(argv), optopt));
		if (c == 't' || c == 's')
			CheckTime(index, c, optarg);
		if (c == 'm')
			CheckText(index, optarg);
		if (c == 'p' || c == 'c' || c == 'm')
			Remember(Excluded, Named(index, c));
		if (c == 'g')
			Remember(Gone, Named(index, c));
		timeout = c == 't' ? optarg : timeout;
		settle = c == 's' ? optarg : settle;
		Match = c == 'm' ? optarg : Match;
		present = present || c == 'p';
		complete = complete || c == 'c';
		gone = gone || c == 'g';
	}
	if (gone && *Excluded != '\0') {
		static char both[40];
		(void)snprintf(both, sizeof both, "%s, %s", Gone, Excluded);
		EndUsageError("Optionen schließen einander aus: ", both);
	}
	int n = AddValue(AddValue(0, "/T:\"", timeout), "/S:\"", settle);
	if (present)
		n = Add(n, "/P ");
	if (complete) {
		n = Add(n, "/C ");
		TrackWriters();
	}
	if (Match != nullptr)
		n = Add(n, "/M:\"*\" ");
	if (gone)
		n = Add(n, "/G ");
	Pieces[n] = nullptr;
	*options = Pieces;
	return optind;
}
