// usage_test.cpp - which file the command line names: none (the message,
// exit code 2, at once), or argv[1] whole, whatever the program is called.
#include "launcher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One row of the usage table: a command line under which the program is given no file name, so it
// must print the usage message and end with 2.
struct Case {
	const char *name;
	std::vector<std::string> args;
	// Lets gtest print a failing parameter by its row name instead of dumping its bytes.
	friend void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }
};

// These rows show that an empty first argument, or one of just two double quotes, means no file
// even when "x.txt" follows it.
const Case Cases[] = {
	{"no_argument", {}},
	{"empty_argument", {""}},
	{"empty_quotes", {"\"\""}},
	{"empty_quotes_then_name", {"\"\"", "x.txt"}},
	{"empty_then_name", {"", "x.txt"}},
};

class Usage : public testing::TestWithParam<Case> {};

TEST_P(Usage, SaysSoAndEndsWithTwo)
{
	Program p(GetParam().args);
	// No bound is passed to WaitForExit here, unlike the tables below, which pass the target's
	// StartLimit.
	EXPECT_EQ(p.WaitForExit(), 2);
	// The message must be the whole of standard error, newline included.
	EXPECT_EQ(p.Err(), "Dateiname angeben!\n");
	EXPECT_EQ(p.Out(), "");
}

INSTANTIATE_TEST_SUITE_P(Process, Usage, testing::ValuesIn(Cases),
			 [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// A command line the program cannot follow: exit code 2 at once, and one
// line that names what is wrong as it was written.
struct Mistake {
	const char *name;
	// Called in the test body, which skips the row when that target's missing text is not empty.
	const Target &(*target)();
	std::vector<std::string> args;
	// The whole of standard error: Wine rows end in "\r\n", Linux rows in "\n".
	std::string line;
	friend void PrintTo(const Mistake &m, std::ostream *os) { *os << m.name; }
};

// Messages quote the option as the program knows it, which is not always as typed: "--time" comes
// back as "--timeout" in negative_time, bundled "-pxc" names only "-x", and "-cpg" names "-g, -c".
const Mistake Mistakes[] = {
	{"unknown_short", LinuxTarget, {"-x", "f"}, "Unbekannte Option: -x\n"},
	{"unknown_in_a_bundle", LinuxTarget, {"-pxc", "f"}, "Unbekannte Option: -x\n"},
	{"unknown_long", LinuxTarget, {"--wait=5", "f"}, "Unbekannte Option: --wait=5\n"},
	{"value_on_a_switch", LinuxTarget, {"--present=1", "f"}, "Option nimmt keinen Wert: --present=1\n"},
	{"missing_time", LinuxTarget, {"-t"}, "Zeitangabe fehlt: -t\n"},
	{"empty_long_time", LinuxTarget, {"--timeout=", "f"}, "Zeitangabe fehlt: --timeout\n"},
	{"bad_time", LinuxTarget, {"-t", "abc", "f"}, "Ungültige Zeitangabe für -t: abc\n"},
	{"negative_time", LinuxTarget, {"--time", "-1", "f"}, "Ungültige Zeitangabe für --timeout: -1\n"},
	{"quote_in_time", LinuxTarget, {"-t6\"0", "f"}, "Ungültige Zeitangabe für -t: 6\"0\n"},
	{"missing_settle", LinuxTarget, {"-ps"}, "Zeitangabe fehlt: -s\n"},
	{"bad_settle", LinuxTarget, {"--settle=x", "f"}, "Ungültige Zeitangabe für --settle: x\n"},
	{"settle_forever", LinuxTarget, {"-pcs", "inf", "f"}, "Ungültige Zeitangabe für -s: inf\n"},
	{"value_on_version", LinuxTarget, {"--version=3"}, "Option nimmt keinen Wert: --version=3\n"},
	{"empty_text", LinuxTarget, {"--match=", "f"}, "Suchtext fehlt: --match\n"},
	{"missing_text", LinuxTarget, {"f", "-m"}, "Suchtext fehlt: -m\n"},
	{"long_text", LinuxTarget, {"-m", std::string(4097, 'x'), "f"}, "Suchtext zu lang: -m\n"},
	{"gone_and_text", LinuxTarget, {"--gone", "--match=x", "f"}, "Optionen schließen einander aus: --gone, --match\n"},
	{"gone_and_present", LinuxTarget, {"-cpg", "f"}, "Optionen schließen einander aus: -g, -c\n"},
	{"windows_unknown", WineTarget, {"/X", "f"}, "Unbekannte Option: /X\r\n"},
	{"windows_missing_time", WineTarget, {"/T", "f"}, "Zeitangabe fehlt: /T\r\n"},
	{"windows_bad_time", WineTarget, {"/t:1,5", "f"}, "Ungültige Zeitangabe für /t: 1,5\r\n"},
	{"windows_settle_forever", WineTarget, {"/S:inf", "f"}, "Ungültige Zeitangabe für /S: inf\r\n"},
	{"windows_empty_text", WineTarget, {"/M:", "f"}, "Suchtext fehlt: /M\r\n"},
	{"windows_long_text", WineTarget, {"/M:" + std::string(4097, 'x'), "f"}, "Suchtext zu lang: /M\r\n"},
	{"windows_gone_and_complete", WineTarget, {"f", "/c", "/G"}, "Optionen schließen einander aus: /G, /c\r\n"},
	{"windows_missing_settle", WineTarget, {"/S:", "f"}, "Zeitangabe fehlt: /S:\r\n"},
	// Options after the file are read as options; a unit is one letter.
	{"unknown_after_the_file", LinuxTarget, {"f", "-x"}, "Unbekannte Option: -x\n"},
	{"bad_unit", LinuxTarget, {"-s", "5x", "f"}, "Ungültige Zeitangabe für -s: 5x\n"},
	{"windows_unknown_after_the_file", WineTarget, {"f", "/X"}, "Unbekannte Option: /X\r\n"},
	{"windows_blank_in_time", WineTarget, {"/T: 5", "f"}, "Ungültige Zeitangabe für /T:  5\r\n"},
};

class Mistaken : public testing::TestWithParam<Mistake> {};

TEST_P(Mistaken, EndsWithTwoAndOneLine)
{
	const Target &t = GetParam().target();
	if (!t.missing.empty())
		GTEST_SKIP() << t.missing;
	// The fresh directory is the program's working directory, so a stray file "f" elsewhere cannot
	// matter.
	TempDir dir;
	Program p(t, GetParam().args, dir.Path());
	// The program must end with 2 within the target's StartLimit.
	EXPECT_EQ(p.WaitForExit(t.StartLimit()), 2);
	EXPECT_EQ(p.Err(), GetParam().line);
	EXPECT_EQ(p.Out(), "");
}

INSTANTIATE_TEST_SUITE_P(Process, Mistaken, testing::ValuesIn(Mistakes),
			 [](const auto &i) { return std::string(i.param.name); });

// Asked for, the usage or the version on standard output, and 0.
struct Request {
	const char *name;
	const Target &(*target)();
	const char *arg;
	// Only this prefix is compared, so later lines of the help text are free to change.
	std::string out;  // what standard output begins with
	friend void PrintTo(const Request &r, std::ostream *os) { *os << r.name; }
};

// CHANGEWAIT_VERSION is a string macro joined to the literals around it by adjacent-literal
// concatenation.
const Request Requests[] = {
	{"linux_help", LinuxTarget, "--help", "Usage: changewait [OPTION]... FILE\n"},
	{"linux_h", LinuxTarget, "-h", "Usage: changewait [OPTION]... FILE\n"},
	{"linux_version", LinuxTarget, "--version", "changewait " CHANGEWAIT_VERSION "\n"},
	{"linux_V", LinuxTarget, "-V", "changewait " CHANGEWAIT_VERSION "\n"},
	{"windows_usage", WineTarget, "/?", "Usage: changewait [/T:SECONDS] [/S:SECONDS] [/P] [/C] [/M:TEXT] [/G] FILE\r\n"},
};

class Requested : public testing::TestWithParam<Request> {};

TEST_P(Requested, GoesToStandardOutputWithZero)
{
	const Target &t = GetParam().target();
	if (!t.missing.empty())
		GTEST_SKIP() << t.missing;
	// No working directory is passed; none of these arguments names a file.
	Program p(t, {GetParam().arg});
	EXPECT_EQ(p.WaitForExit(t.StartLimit()), 0);
	// substr keeps the comparison to the expected beginning; a shorter output comes back whole and
	// fails the comparison.
	EXPECT_EQ(p.Out().substr(0, GetParam().out.size()), GetParam().out);
	EXPECT_EQ(p.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Process, Requested, testing::ValuesIn(Requests),
			 [](const auto &i) { return std::string(i.param.name); });

// How the program is started, and the argument it is given: the file it
// must then wait for is dir/<file>.
struct Naming {
	const char *name;
	std::vector<std::string> command;  // before the arguments; empty: the binary
	std::vector<std::string> args;     // "DIR/" stands for the test's directory
	const char *file;
	friend void PrintTo(const Naming &n, std::ostream *os) { *os << n.name; }
};

// Compared with command[0] to tell the one row that needs bash.
const std::string Bash = "/bin/bash";

// Double quotes are dropped and blanks kept, so "DIR/my \"best\" file.txt" names "my best
// file.txt" and "DIR/x\"" names "x". "DIR/--help" and "DIR/-c" are paths, not options. Under
// POSIXLY_CORRECT the "-x" after the file is no error.
const Naming Namings[] = {
	{"quote_in_program_name", {Bash, "-c", "exec -a 'x\"y' \"$0\" \"$@\"", CHANGEWAIT_BINARY}, {"DIR/out.txt"}, "out.txt"},
	{"quoted_directory_of_program", {"DIR/my \"tools\"/changewait"}, {"DIR/out.txt"}, "out.txt"},
	{"unclosed_quote_then_more", {}, {"DIR/x\"", "more"}, "x"},
	{"quotes_and_blanks", {}, {"DIR/my \"best\" file.txt"}, "my best file.txt"},
	{"leading_blank_kept", {}, {"DIR/ lead.txt"}, " lead.txt"},
	{"help_as_a_path", {}, {"DIR/--help"}, "--help"},
	// Options before the file, in each spelling; -- ends them.
	{"long_options", {}, {"--timeout=60", "--complete", "DIR/out.txt"}, "out.txt"},
	{"bundled_with_value", {}, {"-ct", "60", "--", "DIR/out.txt"}, "out.txt"},
	{"value_apart", {}, {"--timeout", "60", "-c", "DIR/-c"}, "-c"},
	{"settle_bundled", {}, {"-cs", "0.1", "DIR/out.txt"}, "out.txt"},
	// After the file too, with a unit; not after --, nor under POSIXLY_CORRECT.
	{"options_after_the_file", {}, {"DIR/out.txt", "-t", "1m", "-c"}, "out.txt"},
	{"option_after_double_dash", {}, {"DIR/out.txt", "--", "-x"}, "out.txt"},
	{"in_order_as_posix_asks", {"/usr/bin/env", "POSIXLY_CORRECT=1", CHANGEWAIT_BINARY}, {"DIR/out.txt", "-x"}, "out.txt"},
};

class Arguments : public testing::TestWithParam<Naming> {};

TEST_P(Arguments, NameTheFileWhole)
{
	const Naming &n = GetParam();
	TempDir dir;
	// Swaps a leading "DIR/" for the test directory joined to the rest; rfind(prefix, 0) == 0 is a
	// prefix test, and other strings pass unchanged.
	const auto expand = [&](std::string s) {
		if (s.rfind("DIR/", 0) == 0)
			s = dir / s.substr(4);
		return s;
	};
	// The quoted directory and its symlink to the binary are made for every row, though only
	// quoted_directory_of_program starts the binary through them.
	ASSERT_EQ(mkdir((dir / "my \"tools\"").c_str(), 0755), 0);
	ASSERT_EQ(symlink(CHANGEWAIT_BINARY, (dir / "my \"tools\"/changewait").c_str()), 0);
	Target t{"named", {}, false, ""};
	// An empty command runs the binary directly; each element of a given command goes through
	// expand, so "DIR/" works there too.
	for (const std::string &c : n.command.empty() ? std::vector<std::string>{CHANGEWAIT_BINARY} : n.command)
		t.command.push_back(expand(c));
	// Only the bash row can skip, and only when /bin/bash is not executable.
	if (t.command[0] == Bash && access(Bash.c_str(), X_OK) != 0)
		GTEST_SKIP() << "bash is needed for exec -a";
	std::vector<std::string> args;
	for (const std::string &a : n.args)
		args.push_back(expand(a));

	Program p(t, args);
	// The program must be watching before anything is written, or the writes could come before its
	// first look.
	ASSERT_TRUE(p.WaitUntilWatching(dir.Path()));
	// "out" shares the start of "out.txt"; it must not end the wait, since the name is matched
	// whole.
	WriteText(dir / "out", "not this one");
	EXPECT_TRUE(p.StillRunningAfter());
	// Only data in the named file may end the run, with 0 and nothing on standard error.
	WriteText(dir / n.file, "data");
	EXPECT_EQ(p.WaitForExit(), 0);
	EXPECT_EQ(p.Err(), "");
}

// Row names come from each table row's name field.
INSTANTIATE_TEST_SUITE_P(Process, Arguments, testing::ValuesIn(Namings),
			 [](const auto &i) { return std::string(i.param.name); });

}  // namespace
