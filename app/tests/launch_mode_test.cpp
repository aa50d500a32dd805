/*
 * Checks how a command line selects the launch mode and, for the preview, the number of the host
 * window. Each table row goes through parse_launch_mode and fixes both results; the number is 0 in
 * every mode but the preview. The tests after it cover command_line_text, which turns argv into
 * the single text the parser reads, and one of them runs the two in sequence.
 */
#include "app/launch_mode.h"

#include "app/crash_diagnostics.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct ModeCase {
  const char* command_line;
  LaunchModeKind kind;
  std::int64_t parent_window;
};

// The quotes make empty texts and leading blanks visible, as in ' /s'.
void PrintTo(const ModeCase& c, std::ostream* out) { *out << "'" << c.command_line << "'"; }

class LaunchModeTable : public testing::TestWithParam<ModeCase> {};

TEST_P(LaunchModeTable, SelectsModeAndParentWindow) {
  const ModeCase& c = GetParam();
  const LaunchMode mode = parse_launch_mode(c.command_line);
  EXPECT_EQ(mode.kind, c.kind);
  EXPECT_EQ(mode.parent_window, c.parent_window);
}

using K = LaunchModeKind;

// Slash switches go by their first two characters in either case, so /save counts as /s. The
// double-dash arguments must match the whole text exactly: another case or a trailing /s leads to
// the dashboard, as does anything unknown. In "/p : -0x10" the number stops at the x, which leaves
// -0, that is 0.
INSTANTIATE_TEST_SUITE_P(
    ScreensaverConventions, LaunchModeTable,
    testing::Values(
        ModeCase{"", K::dashboard, 0},
        ModeCase{"/", K::dashboard, 0},  // one character: the dashboard
        ModeCase{"s", K::dashboard, 0}, ModeCase{"/c", K::settings_box, 0},
        ModeCase{"/C", K::settings_box, 0},
        ModeCase{"/c:4567", K::settings_box, 0},  // the settings dialog's parent is ignored
        ModeCase{"/p", K::preview, 0}, ModeCase{"/p 0", K::preview, 0},
        ModeCase{"/p:abc", K::preview, 0}, ModeCase{"/p 1234", K::preview, 1234},
        ModeCase{"/p:1234", K::preview, 1234},
        ModeCase{"/P  : 1234", K::preview, 1234},  // any mix of blanks and colons
        ModeCase{"/p1234", K::preview, 1234},
        ModeCase{"/p :: :", K::preview, 0},     // skipping stops at the end of the text
        ModeCase{"/p 12ab34", K::preview, 12},  // digits up to the first non-digit
        ModeCase{"/p \t 77", K::preview, 77},   // atoll skips other white space itself
        ModeCase{"/p -5", K::preview, -5}, ModeCase{"/p +5", K::preview, 5},
        ModeCase{"/p : -0x10", K::preview, 0},
        ModeCase{"/p 99999999999999999999", K::preview, LLONG_MAX},
        ModeCase{"/p -99999999999999999999", K::preview, LLONG_MIN},
        ModeCase{"/s", K::screensaver, 0}, ModeCase{"/S", K::screensaver, 0},
        ModeCase{"/save", K::screensaver, 0}, ModeCase{"/s:123", K::screensaver, 0},
        ModeCase{"/x", K::dashboard, 0}, ModeCase{"-s", K::dashboard, 0},
        ModeCase{" /s", K::dashboard, 0},  // only the first two characters count
        ModeCase{"\\s", K::dashboard, 0}, ModeCase{"--show-crash-report", K::show_crash_report, 0},
        ModeCase{"--show-crash-report /s", K::dashboard, 0},
        ModeCase{"--show-crash-repor", K::dashboard, 0}, ModeCase{"--idle-watch", K::idle_watch, 0},
        ModeCase{"--idle-watch /s", K::dashboard, 0}, ModeCase{"--IDLE-WATCH", K::dashboard, 0}));

TEST(LaunchMode, CrashReportArgumentIsTheOneTheHandlersPass) {
  // If the two spellings drifted apart, the copy started to show a report would open the dashboard
  // instead.
  EXPECT_EQ(parse_launch_mode(kShowCrashReportArgument).kind, K::show_crash_report);
}

TEST(CommandLineText, JoinsArgumentsAfterTheProgramNameWithSingleSpaces) {
  const char* none[] = {"lumora-kordan"};
  EXPECT_EQ(command_line_text(1, none), "");
  const char* one[] = {"lumora-kordan", "/s"};
  EXPECT_EQ(command_line_text(2, one), "/s");
  // The parser skips the blank, the colon and the second blank, and so reads 1234.
  const char* several[] = {"/usr/bin/lumora-kordan", "/p", ":", "1234"};
  EXPECT_EQ(command_line_text(4, several), "/p : 1234");
  EXPECT_EQ(parse_launch_mode(command_line_text(4, several)).parent_window, 1234);
  // An empty argument still brings its separator. The leading blank matters, because the table
  // above sends " /s" to the dashboard.
  const char* empty_argument[] = {"lumora-kordan", "", "/s"};
  EXPECT_EQ(command_line_text(3, empty_argument), " /s");
}

}  // namespace
