// The tools' file rules: outputs appear whole or not at all, and the
// folders made for them are known so that a failed run can take them back.
#include "tools/files/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Each test gets its own empty folder, so counting the folder's entries shows exactly what the
// code under test left behind.
class ToolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep concurrent processes and different tests out of
        // each other's folders. The remove_all before creating clears anything already at that
        // path.
        dir_ = fs::temp_directory_path() / ("tool_files_test_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Reads the whole file as raw bytes. The binary flag keeps line endings as they are, so the
    // comparisons below are byte for byte.
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts only the folder's direct entries. The tests use it to prove that no temporary or
    // extra file was left beside the outputs.
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

    fs::path dir_;
};

TEST_F(ToolFiles, TemporaryNameIsHiddenBesideTheFileAndKeepsItsExtension) {
    // Only the shape of the name is checked here: the same folder as the target, a leading dot,
    // the same extension, and a path that differs from the target.
    const fs::path temporary = files::temporary_name(path("show.mkv"));
    EXPECT_EQ(temporary.parent_path(), dir_);
    EXPECT_EQ(temporary.filename().string().front(), '.');
    EXPECT_EQ(temporary.extension(), ".mkv");
    EXPECT_NE(temporary, fs::path(path("show.mkv")));
}

TEST_F(ToolFiles, WritingReplacesTheFileWholeAndLeavesNothingElse) {
    const std::string file = path("out.bin");
    // Writing first gives the target old content, so the test can see it replaced whole rather
    // than appended to.
    std::ofstream(file) << "old";
    const std::string bytes = "new contents";
    std::string error;
    ASSERT_TRUE(
        files::write_file_atomically(file, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &error))
        << error;
    EXPECT_EQ(read(file), bytes);
    EXPECT_EQ(entries(), 1u) << "no temporary file left behind";

    // Into a folder that does not exist: refused, naming the file, nothing made.
    const std::string nowhere = path("missing/out.bin");
    EXPECT_FALSE(files::write_file_atomically(nowhere, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size(), &error));
    EXPECT_NE(error.find(nowhere), std::string::npos) << error;
    // Still one entry, the earlier out.bin: the failed write made neither the missing folder nor a
    // temporary file.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ToolFiles, StagedFilesAppearOnlyOnCommit) {
    const std::string a = path("a.txt"), b = path("b.txt");
    std::ofstream(a) << "kept";
    {
        files::staged_files staged;
        // stage hands back a path to write instead of the target; the target itself stays
        // untouched until commit.
        std::ofstream(staged.stage(a)) << "first";
        std::ofstream(staged.stage(b)) << "second";
        EXPECT_EQ(read(a), "kept");
        EXPECT_FALSE(fs::exists(b));
    }  // dropped without commit: nothing changes
    EXPECT_EQ(read(a), "kept");
    // Only a.txt remains: dropping the staged set without commit removed what was written to the
    // staged paths.
    EXPECT_EQ(entries(), 1u);

    files::staged_files staged;
    std::ofstream(staged.stage(a)) << "first";
    std::ofstream(staged.stage(b)) << "second";
    std::string error;
    ASSERT_TRUE(staged.commit(&error)) << error;
    EXPECT_EQ(read(a), "first");
    EXPECT_EQ(read(b), "second");
    // Exactly a and b: commit moved both into place and left no staged file beside them.
    EXPECT_EQ(entries(), 2u);
}

TEST_F(ToolFiles, MakeFoldersListsWhatItMadeOutermostFirst) {
    std::vector<std::string> made;
    std::string error;
    // made receives the folders in the order they were created, outermost first, so a caller can
    // remove them in reverse order to undo a failed run.
    ASSERT_TRUE(files::make_folders(path("one/two"), &error, &made)) << error;
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(fs::equivalent(made[0], path("one")));
    EXPECT_TRUE(fs::equivalent(made[1], path("one/two")));

    made.clear();
    // made was cleared first, so an empty list proves the second call created nothing.
    ASSERT_TRUE(files::make_folders(path("one/two"), &error, &made)) << "an existing folder is fine";
    EXPECT_TRUE(made.empty());

    std::ofstream(path("plain")) << "a file";
    // A plain file already at the path cannot become a folder; the error must name the path. The
    // list of made folders is left out in this call.
    EXPECT_FALSE(files::make_folders(path("plain"), &error));
    EXPECT_NE(error.find(path("plain")), std::string::npos) << error;
}

TEST_F(ToolFiles, SameOutputSeesThroughSpellingsAndLinks) {
    const std::string file = path("data.dat");
    std::ofstream(file) << "x";
    fs::create_symlink(file, path("link.dat"));
    EXPECT_TRUE(files::same_file(file, path("link.dat")));
    // same_output compares where outputs would land, so two spellings of a file that does not
    // exist yet still match.
    EXPECT_TRUE(files::same_output(path("new.txt"), (dir_ / "." / "new.txt").string())) << "a file not yet written";
    EXPECT_FALSE(files::same_output(path("new.txt"), path("other.txt")));
    EXPECT_FALSE(files::same_file(path("new.txt"), path("new.txt"))) << "same_file needs the file to exist";
}

}  // namespace
