// The main routine: device selection, start-up, the data file, every
// sound failure and the orderly end.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/common_backend.h"
#include "show/data_layout.h"
#include "show/show_main.h"
#include "tests/support/show_fixture.h"

namespace {

using platform::kit_fault;
using platform::kit_op;
using platform::menu_answer;
using platform::virtual_options;

// Builds a show folder named after the test, holding the marked data file and the fast song. Each
// test uses its own name so their folders stay apart.
std::string fast_show_dir(const std::string& name) {
    return fixture::show_dir(name, fixture::marked_data(), fixture::song(fixture::fast_song()));
}

// Runs the show with each given fault registered on the virtual back end through the fixture's
// set-up hook. argc and options pass straight through, so a fault can be combined with arguments
// or other virtual settings.
fixture::run_record run_with_faults(const std::string& dir, std::vector<kit_fault> faults, int argc = 1,
                                    virtual_options options = {}) {
    return fixture::run(dir, options, argc, [&](platform::virtual_backend& b) {
        for (const kit_fault& f : faults) b.add_fault(f);
    });
}

// A clean run prints nothing on either stream and leaves text mode. The fixture records exactly
// two events for each of the scene_call_count calls of the scene order.
TEST(ShowDriver, NormalEndIsQuietInTextModeWithStatusZero) {
    const auto r = fixture::run(fast_show_dir("driver_normal"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.ended_in_text_mode);
    EXPECT_EQ(r.events.size(), 2u * scene_call_count);
}

// Every sound failure ends in text mode with the kit's text and status 255.
struct failure_case {
    // The operation to fail and the code it returns; an optional third number delays the failure
    // by that many successful calls.
    kit_fault fault;
    // The kit's message expected after the "MIDAS error: " prefix on standard output.
    const char* text;
    // Becomes the expected graphics_mode_calls: 1 when true, 0 when false.
    bool reaches_graphics;  // the failure comes after the display switched
};

class SoundFailure : public ::testing::TestWithParam<failure_case> {};

// Any one injected fault must produce status 255, exactly one line on standard output and text
// mode at the end.
TEST_P(SoundFailure, PrintsTheKitsTextAndEndsWith255) {
    const failure_case& c = GetParam();
    const auto r = run_with_faults(fast_show_dir("driver_failure"), {c.fault});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, std::string("MIDAS error: ") + c.text + "\n");
    EXPECT_TRUE(r.ended_in_text_mode);
    EXPECT_EQ(r.graphics_mode_calls, c.reaches_graphics ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryTestedOperation, SoundFailure,
    ::testing::Values(failure_case{{kit_op::init, kit_device_not_available}, "Device is not available", true},
                      failure_case{{kit_op::load, kit_out_of_memory}, "Out of memory", true},
                      failure_case{{kit_op::play, kit_device_hardware_failure}, "Sound Device hardware failure", true},
                      // The first poll comes in the first banner scene; fail the tenth.
                      failure_case{{kit_op::status, kit_no_module_playing, 9}, "No module is being played", true},
                      failure_case{{kit_op::stop, 20}, "Sound Device channels not open", true},
                      failure_case{{kit_op::free, 19}, "Invalid sample handle", true},
                      failure_case{{kit_op::close, 35}, "DPMI failure", true}));

// The back end's start-up call returns 1 here, yet the run still ends with status 0 and no output.
// The driver therefore does not act on that result.
TEST(ShowDriver, StartupResultIsNotTested) {
    const auto r = run_with_faults(fast_show_dir("driver_startup"), {{kit_op::startup, 1}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

// The fatal path closes the kit, and that close fails too. Only the first failure is printed, so a
// failing close inside the fatal path must not re-enter it.
TEST(ShowDriver, FailedCloseInsideTheFatalPathPrintsNothingMore) {
    // Init fails, and so does every close: one line, status 255, no loop.
    const auto r = run_with_faults(fast_show_dir("driver_close_in_fatal"),
                                   {{kit_op::init, kit_device_busy}, {kit_op::close, kit_undefined_error}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "MIDAS error: Device is busy\n");
}

// With no module in the folder, the data file is still read and the display switches once before
// the load fails. No audio frame is ever rendered.
TEST(ShowDriver, MissingModuleIsReportedAfterTheDataIsRead) {
    const std::string dir = fixture::show_dir("driver_no_module", fixture::marked_data(), {});
    const auto r = fixture::run(dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "MIDAS error: File does not exist\n");
    EXPECT_EQ(r.graphics_mode_calls, 1);
    EXPECT_TRUE(r.ended_in_text_mode);
    EXPECT_EQ(r.audio_frames, 0u);
}

// A four-byte file that is not a module is refused as invalid with status 255.
TEST(ShowDriver, ModuleThatIsNotAModuleIsInvalid) {
    const std::string dir = fixture::show_dir("driver_bad_module", fixture::marked_data(), {'n', 'o', 'p', 'e'});
    const auto r = fixture::run(dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "MIDAS error: Invalid module file\n");
}

// Every pattern breaks at row 40, so row 32 still plays but row 48 never does. The reason goes to
// standard error and names the module file and row 48, never row 32. The refusal comes before any
// audio.
TEST(ShowDriver, SongThatNeverReachesAWaitedRowIsRefusedAtLoad) {
    // Every pattern breaks to the next at row 40: row 48 never comes.
    xm::simple_song s = fixture::fast_song();
    for (int p = 0; p < s.patterns; ++p) s.break_at_row[p] = 40;
    const std::string dir = fixture::show_dir("driver_no_row_48", fixture::marked_data(), fixture::song(s));
    const auto r = fixture::run(dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "MIDAS error: Invalid module file\n");
    EXPECT_NE(r.err.find("rof-dabb.xm"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("48"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("32"), std::string::npos) << "row 32 is reached: " << r.err;
    EXPECT_EQ(r.audio_frames, 0u);
}

// Data file problems end with status 1, not 255. The message goes to standard error, and no scene
// or audio starts. From the messages, show_data_size is 594304, so the short file has 594303
// bytes.
TEST(ShowDriver, DataFileProblemsEndBeforeTheMusicWithOneLine) {
    struct data_case {
        const char* name;
        std::vector<std::uint8_t> data;
        const char* says;
    };
    std::vector<std::uint8_t> short_file = fixture::marked_data();
    short_file.resize(show_data_size - 1);
    // An empty vector writes no file at all, hence "cannot open". The "empty" case is a one-byte
    // file holding a zero.
    const data_case cases[] = {
        {"driver_no_data", {}, "salvek.dat: cannot open: No such file or directory\n"},
        {"driver_short_data", short_file, "salvek.dat: file is too short: 594303 bytes, the show needs 594304\n"},
        {"driver_empty_data", std::vector<std::uint8_t>{0},
         "salvek.dat: file is too short: 1 bytes, the show needs 594304\n"}};
    for (const data_case& c : cases) {
        const std::string dir = fixture::show_dir(c.name, c.data, fixture::song(fixture::fast_song()));
        const auto r = fixture::run(dir);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.says) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_TRUE(r.ended_in_text_mode) << c.name;
        EXPECT_EQ(r.audio_frames, 0u) << c.name;
        EXPECT_TRUE(r.events.empty()) << c.name;
    }
}

TEST(ShowDriver, UnreadableDataFileEndsBeforeTheMusic) {
    // A folder where the file should be opens, but cannot be read.
    const std::string dir = fixture::show_dir("driver_unreadable_data", {}, fixture::song(fixture::fast_song()));
    // A folder in the data file's place opens without error, but reading it fails with the
    // system's "Is a directory" text.
    std::filesystem::create_directory(dir + "/salvek.dat");
    const auto r = fixture::run(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "salvek.dat: read error: Is a directory\n");
    EXPECT_EQ(r.audio_frames, 0u);
}

// Appending 1000 bytes of 0xAB still gives status 0, so any bytes past show_data_size are ignored.
TEST(ShowDriver, LongerDataFileIsTakenAndItsTailIgnored) {
    std::vector<std::uint8_t> data = fixture::marked_data();
    data.resize(show_data_size + 1000, 0xAB);
    const std::string dir = fixture::show_dir("driver_long_data", data, fixture::song(fixture::fast_song()));
    const auto r = fixture::run(dir);
    EXPECT_EQ(r.status, 0) << r.err;
}

// Which device selection runs the menu, and what its answers lead to.
struct menu_case {
    const char* name;
    // The argument count handed to the show; any value above 1 forces the menu.
    int argc;
    bool sound_card;
    // What the virtual menu does when asked: fail, confirm or cancel.
    menu_answer answer;
    int status;
    const char* out;
    // Expected display switches: 0 when the menu's failure ends the run before graphics, otherwise
    // 1.
    int graphics_mode_calls;
};

class MenuSelection : public ::testing::TestWithParam<menu_case> {};

TEST_P(MenuSelection, FollowsTheArgumentsAndTheDetection) {
    const menu_case& c = GetParam();
    virtual_options o;
    o.sound_card_present = c.sound_card;
    o.menu = c.answer;
    // A failing menu returns kit_invalid_device, which is printed as "Invalid device used".
    o.menu_error = kit_invalid_device;
    const auto r = fixture::run(fast_show_dir(std::string("menu_") + c.name), o, c.argc);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.graphics_mode_calls, c.graphics_mode_calls);
    EXPECT_TRUE(r.ended_in_text_mode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuSelection,
    ::testing::Values(
        // With a card and no argument the menu is never asked (it would fail here).
        menu_case{"card_no_args", 1, true, menu_answer::fail, 0, "", 1},
        // Any argument forces it, even with a card.
        menu_case{"card_with_arg", 2, true, menu_answer::fail, 255, "MIDAS error: Invalid device used\n", 0},
        menu_case{"card_with_arg_confirmed", 3, true, menu_answer::confirm, 0, "", 1},
        // Without a card the menu comes up by itself.
        menu_case{"no_card", 1, false, menu_answer::fail, 255, "MIDAS error: Invalid device used\n", 0},
        menu_case{"no_card_confirmed", 1, false, menu_answer::confirm, 0, "", 1},
        // Esc: "User exit!" and the whole show all the same.
        menu_case{"cancelled", 2, true, menu_answer::cancel, 0, "User exit!\n", 1}),
    [](const ::testing::TestParamInfo<menu_case>& p) { return std::string(p.param.name); });

// A detection call that fails with a hardware error is not treated as fatal. The run still ends
// with status 0 and no output.
TEST(ShowDriver, DetectionFailureItselfIsNoError) {
    const auto r =
        run_with_faults(fast_show_dir("driver_detect_error"), {{kit_op::detect, kit_device_hardware_failure}});
    EXPECT_EQ(r.status, 0);  // the menu ran and was confirmed
    EXPECT_EQ(r.out, "");
}

}  // namespace
