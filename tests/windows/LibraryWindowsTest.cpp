// quorvane.dll as a Windows host test links it: the example's boot screen through its C face,
// pictures written to and compared at UTF-8 paths beyond ASCII, an existing picture replaced, a
// read-only one kept, traces with CRLF line ends, and a session file answered without libsigrok.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "BootScreen.h"
#include "quorvane/quorvane.h"

namespace fs = std::filesystem;

namespace {
// The C functions below have no parameter for a glass, so they reach the current one through this
// pointer. SetUp fills it before each test and TearDown clears it.
qv_glass* Glass = nullptr;
}

extern "C" void command(uint8_t Byte) { qv_command(Glass, Byte); }
extern "C" void data(uint8_t Byte) { qv_data(Glass, Byte); }
extern "C" void comment(const char*) {}

class LibraryOnWindows : public ::testing::Test {
 protected:
  // Each test gets a folder named after itself, so no test meets another's files, and the first
  // removal clears what an interrupted run left there. The parent folder's name holds an umlaut
  // and a check mark, so every path built on Dir goes beyond ASCII.
  void SetUp() override {
    Dir = fs::temp_directory_path() / fs::path(u8"quorvane Prüfung ✓") /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Glass = qv_glass_new();
    ASSERT_NE(Glass, nullptr);
  }
  void TearDown() override {
    qv_glass_free(Glass);
    Glass = nullptr;
    // Windows can refuse to delete a read-only file, so kept.png becomes writable again first. In
    // the tests that make no such file the call fails, and the error goes into Ignored.
    fs::permissions(Dir / "kept.png", fs::perms::owner_write, fs::perm_options::add, Ignored);
    fs::remove_all(Dir, Ignored);
  }
  // The UTF-8 path the library is given.
  std::string At(const char8_t* Name) const {
    // Copies the UTF-8 bytes one by one. Path::string() would convert to the code page on Windows,
    // which may have no check mark.
    const std::u8string Path = (Dir / fs::path(Name)).u8string();
    return std::string(Path.begin(), Path.end());
  }
  void Write(const char8_t* Name, const std::string& Bytes) const {
    // Binary mode, or Windows would write each "\n" as CR LF and the LF trace would no longer
    // differ from the CRLF one.
    std::ofstream(Dir / fs::path(Name), std::ios::binary) << Bytes;
  }
  fs::path Dir;
  std::error_code Ignored;
};

TEST_F(LibraryOnWindows, BootScreenMatchesItsGoldenPictureAtAUtf8Path) {
  BootScreen();
  const std::string Picture = At(u8"boot ✓.png");
  ASSERT_EQ(qv_write_png(Glass, Picture.c_str(), 1), QV_OK) << qv_error(Glass);
  ASSERT_EQ(qv_write_png(Glass, Picture.c_str(), 1), QV_OK) << qv_error(Glass);  // replacing what stands there
  EXPECT_EQ(qv_compare_png(Glass, BOOT_GOLDEN, nullptr), QV_OK) << qv_error(Glass);
  EXPECT_EQ(qv_compare_png(Glass, Picture.c_str(), nullptr), QV_OK) << qv_error(Glass);
  EXPECT_EQ(fs::file_size(Dir / u8"boot ✓.png"), fs::file_size(BOOT_GOLDEN));
  for (const fs::directory_entry& Entry : fs::directory_iterator(Dir))  // no temporary file left behind
    EXPECT_EQ(Entry.path().filename(), fs::path(u8"boot ✓.png"));
}

TEST_F(LibraryOnWindows, ReadOnlyPictureIsNotReplaced) {
  Write(u8"kept.png", "old");
  // Windows keeps a single read-only attribute rather than a write bit per owner, group and
  // others, so all three are taken away together.
  fs::permissions(Dir / "kept.png", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(qv_write_png(Glass, At(u8"kept.png").c_str(), 1), QV_FAILED);
  std::ifstream In(Dir / "kept.png", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), "old");
}

TEST_F(LibraryOnWindows, TraceWithCrlfLineEndsGivesTheSameGlass) {
  const std::string Lines[] = {"C 46", "D 00", "D 00", "C 42", "D ff", "D 81"};
  std::string Lf, Crlf;
  for (const std::string& Line : Lines) Lf += Line + "\n", Crlf += Line + "\r\n";
  Write(u8"lf.trace", Lf);
  Write(u8"crlf.trace", Crlf);
  ASSERT_EQ(qv_replay_file(Glass, At(u8"lf.trace").c_str()), QV_OK) << qv_error(Glass);
  ASSERT_EQ(qv_write_png(Glass, At(u8"lf.png").c_str(), 1), QV_OK);
  // Without the reset the glass would still show the first replay, and the comparison would pass
  // even if the CRLF trace drew nothing.
  ASSERT_EQ(qv_glass_reset(Glass, QV_READY), QV_OK);
  ASSERT_EQ(qv_replay_file(Glass, At(u8"crlf.trace").c_str()), QV_OK) << qv_error(Glass);
  EXPECT_EQ(qv_compare_png(Glass, At(u8"lf.png").c_str(), nullptr), QV_OK);
  // Two blank glasses would compare equal too; the byte ff written at address 0 must have darkened
  // the corner.
  EXPECT_EQ(qv_dark(Glass, 0, 0), 1);
}

TEST_F(LibraryOnWindows, SessionFileIsRefusedAsUnusable) {
  Write(u8"capture.sr", std::string("PK\x03\x04", 4) + std::string(40, '\0'));
  // The zip signature and 40 zero bytes are no complete archive, so the message must come from
  // recognising the file's kind, not from reading its members.
  EXPECT_EQ(qv_replay_file(Glass, At(u8"capture.sr").c_str()), QV_UNUSABLE_INPUT);
  EXPECT_NE(std::string(qv_error(Glass)).find("a sigrok session file (.sr), which this build does not read"),
            std::string::npos)
      << qv_error(Glass);
}
