// intake_test.cpp - which argument the program takes from a command line.
#include "changewait.h"
#include "intake.h"
#include "search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One command line and what TakeArguments should make of it: its result, the text left at the
// cursor, and the options it records in the globals. A case that gives only three fields expects a
// taken file and no options.
struct Case {
	const char *name;
	std::string commandLine;
	std::string argument;  // empty: no argument, the usage message; on an error, what is named
	Intake taken = TAKEN_FILE;
	std::string asked = "";  // the options set: P, C, T and S with their milliseconds
	// gtest prints a failing parameter through this, so a failure is reported by the case's name
	// rather than by its bytes.
	friend void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }
};

// For example, "options" gives /t:1.5, /P, /s:2 and /c in that order, and expects "PCT1500S2000":
// 1.5 s becomes 1500 ms and 2 s becomes 2000 ms. "bound_zero_is_none" expects no T at all, because
// the later /T:0 overrides /T:9.
const Case Cases[] = {
	{"alone", "prog", ""},
	{"blanks_after_name", "prog   \t ", ""},
	{"empty_quotes", "prog \"\"", ""},
	{"several_blanks", "prog    out.txt", "out.txt"},
	{"quoted_with_blank_and_extra", "prog \"C:\\my data\\out.txt\" extra", "C:\\my data\\out.txt"},
	{"quoted_program_name", "\"C:\\Program Files\\prog.exe\" out.txt", "out.txt"},
	{"quotes_inside_argument", "prog C:\\a\"b c\"d.txt", "C:\\ab cd.txt"},
	{"empty_quotes_then_name", "prog \"\" x.txt", ""},
	{"glued_to_quoted_name", "\"prog\"out.txt", ""},
	{"ends_at_tab", "prog out.txt\tmore", "out.txt"},
	{"ends_at_cr", "prog out.txt\rmore", "out.txt"},
	{"ends_at_lf", "prog out.txt\nmore", "out.txt"},
	{"quoted_blanks_name_a_file", "prog \"   \"", "   "},
	// Options before the file, in either case, in any order.
	{"options", "prog /t:1.5 /P /s:2 /c out.txt", "out.txt", TAKEN_FILE, "PCT1500S2000"},
	{"option_then_quoted_file", "prog /C \"/P\"", "/P", TAKEN_FILE, "C"},
	{"last_bound_counts", "prog /T:0 /T:\"9\" x", "x", TAKEN_FILE, "T9000"},
	{"bound_zero_is_none", "prog /T:9 /T:0 x", "x", TAKEN_FILE, ""},
	{"bound_inf_is_none", "prog /T:INF x", "x", TAKEN_FILE, ""},
	{"settle_inf", "prog /S:inf x", "inf", BAD_TIME},
	{"text_value_quoted", "prog /m:\"server ready\" x", "x", TAKEN_FILE, "Mserver ready"},
	{"last_text_counts", "prog /M:a /M:b x", "x", TAKEN_FILE, "Mb"},
	{"text_missing", "prog /M x", "/M", MISSING_TEXT},
	{"text_empty", "prog /M:\"\" x", "/M:", MISSING_TEXT},
	{"gone", "prog /g x", "x", TAKEN_FILE, "G"},
	{"gone_and_text", "prog /G /M:a x", "/M:a", EXCLUSIVE, "GMa"},
	{"present_then_gone", "prog /P x /G", "/P", EXCLUSIVE, "PG"},
	// Options after the file as well; other arguments and anything after
	// "--" are no options.
	{"options_after_file", "prog x /P y /t:5m", "x", TAKEN_FILE, "PT300000"},
	{"double_dash_then_option_named", "prog /c -- /P x", "/P", TAKEN_FILE, "C"},
	{"option_after_file_and_double_dash", "prog x -- /P", "x"},
	{"quoted_double_dash_is_a_file", "prog \"--\" /P", "--", TAKEN_FILE, "P"},
	{"path_beginning_with_a_letter", "prog /data/out.txt", "/data/out.txt"},
	{"slash_and_digit_is_a_path", "prog /1", "/1"},
	{"usage", "prog /?", "", ASKED_USAGE},
	{"usage_after_an_option", "prog /P /? x", "", ASKED_USAGE, "P"},
	{"unknown_option", "prog /X out.txt", "/X", UNKNOWN_OPTION},
	{"value_on_a_switch", "prog /P:1 out.txt", "/P:1", UNKNOWN_OPTION},
	{"bound_without_value", "prog /T out.txt", "/T", MISSING_TIME},
	{"bound_with_empty_value", "prog /T: out.txt", "/T:", MISSING_TIME},
	{"settle_without_value", "prog /S out.txt", "/S", MISSING_TIME},
	{"bound_not_a_number", "prog /T:abc out.txt", "abc", BAD_TIME},
	{"bound_negative", "prog /T:-1 out.txt", "-1", BAD_TIME},
	{"bound_two_points", "prog /T:1.2.3 out.txt", "1.2.3", BAD_TIME},
	{"bound_point_alone", "prog /T:. out.txt", ".", BAD_TIME},
	{"bound_unknown_unit", "prog /T:5x out.txt", "5x", BAD_TIME},
	{"bound_unit_alone", "prog /T:m out.txt", "m", BAD_TIME},
	{"bound_two_units", "prog /T:5ms out.txt", "5ms", BAD_TIME},
	{"bound_blank_before_unit", "prog /T:\"5 s\" out.txt", "5 s", BAD_TIME},
};

// Inside this namespace the fixture takes the name Intake, so the Intake type of the field in Case
// is the one declared before this line.
class Intake : public testing::TestWithParam<Case> {};

TEST_P(Intake, FindsTheFirstArgument)
{
	const Case &c = GetParam();
	// TakeArguments moves a writable cursor through the text, and "quotes_inside_argument" shows
	// that it can leave a rewritten argument behind. The command line is therefore copied into a
	// buffer and zero-terminated, not passed as c_str().
	std::vector<char> buf(c.commandLine.begin(), c.commandLine.end());
	buf.push_back('\0');
	char *cursor = buf.data();

	EXPECT_EQ(TakeArguments(&cursor), c.taken);

	// The cursor must stay within the buffer, because the next check reads a string from it.
	ASSERT_GE(cursor, buf.data());
	ASSERT_LT(cursor, buf.data() + buf.size());
	// Usage cases leave argument empty, and the text at the cursor is not compared for them.
	if (c.taken != ASKED_USAGE) {
		EXPECT_EQ(std::string(cursor), c.argument);
	}
	// The options are rebuilt in a fixed order (P, C, G, M, T, S), whatever order the command line
	// gave them. Because these globals outlive each case, an empty expectation relies on
	// TakeArguments setting all of them anew.
	std::string asked = std::string(EndIfPresent ? "P" : "") + (EndIfComplete ? "C" : "") + (EndIfGone ? "G" : "");
	if (MatchLength > 0)
		asked += "M" + std::string(MatchText, MatchLength);
	// NO_BOUND, which /T:0 or /T:INF leaves, shows as no T.
	if (BoundMs != NO_BOUND)
		asked += "T" + std::to_string(BoundMs);
	if (SettleMs != 0)
		asked += "S" + std::to_string(SettleMs);
	EXPECT_EQ(asked, c.asked);
}

// Seconds into milliseconds: rounded up, never wrapped past any clock.
TEST(Seconds, BecomeMillisecondsRoundedUp)
{
	// Fractions round up, so "0.0001" becomes 1 ms and "0.0001h" becomes 360 ms. Units multiply,
	// so "1.5m" becomes 1.5 × 60000 = 90000. Anything huge, "1e99999" included, stops at
	// 1000000000000000 rather than wrapping.
	const std::pair<const char *, ULONGLONG> cases[] = {
		{"0", 0},         {"60", 60000},     {"0.5", 500},      {".25", 250},
		{"2.", 2000},     {"0.0001", 1},     {"1.0010", 1001},  {"4294967.296", 4294967296ull},
		{"99999999999999999999999", 1000000000000000ull},
		{"90s", 90000},   {"1.5m", 90000},   {"2h", 7200000},  {"0.5d", 43200000},
		{"0.0001h", 360}, {"0.0000001m", 1}, {"999999999999d", 1000000000000000ull},
		{"1e3", 1000000}, {"2.5e-1m", 15000}, {"1E+2", 100000}, {"25e-3", 25},
		{"0e9", 0},       {"0.000e-5", 0},   {"1e-9", 1},       {"1e-99999", 1},
		{"1e99999", 1000000000000000ull},    {"inf", NO_BOUND}, {"Infinity", NO_BOUND},
	};
	for (const auto &[text, ms] : cases) {
		ULONGLONG got = 0;
		EXPECT_TRUE(ReadSeconds(text, &got)) << text;
		EXPECT_EQ(got, ms) << text;
	}
}

TEST(Seconds, RefuseWhatIsNoTime)
{
	// Refused: an exponent without digits, a unit after "inf", a hex number, a sign, nan, and the
	// empty text.
	for (const char *text : {"1e", "e3", "1e+", "0x10", "infs", "in", "1e3.5", "1.5e2.", "-1e3", "nan", ""}) {
		ULONGLONG got = 0;
		EXPECT_FALSE(ReadSeconds(text, &got)) << text;
	}
}

// Each case's name becomes its test name, so names must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(CommandLines, Intake, testing::ValuesIn(Cases),
			 [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace
