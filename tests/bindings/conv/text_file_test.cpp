/*
 * Drives read_text_file over files in a temporary directory and some special paths, and compares
 * either the returned bytes or the text of the TextFileError. The refusals cover paths that are no
 * plain file, bytes that are not UTF-8, and a size over the limit.
 */
#include "conv/text_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include "temp_dir.hpp"

namespace corvane {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) const { return dir.write(name, bytes); }

  // Gives `<read>` when nothing is thrown, so a file accepted by mistake shows up as a differing
  // text in the comparison.
  static std::string failure(const std::string& path) {
    try {
      (void)read_text_file(path);
    } catch (const TextFileError& e) {
      return e.message();
    }
    return "<read>";
  }

  testing::TempDir dir;
  // Refers to dir, so it must be declared after it.
  const std::string& dir_ = dir.path();
};

TEST_F(TextFileTest, ReadsTheWholeFile) {
  const std::string text = "{\"rate\": 1.0842, \"name\": \"\xe2\x82\xac\"}\n";
  EXPECT_EQ(read_text_file(write("fx.json", text)), text);
  EXPECT_EQ(read_text_file(write("empty.json", "")), "");
}

TEST_F(TextFileTest, RefusesWhatIsNotAReadablePlainFileWithoutBlocking) {
  const std::string fifo = dir_ + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    // The quotes.json case is built with an explicit length of 16: 11 characters, the NUL and 4
    // more. Without the length the string would end at the NUL.
    std::string path;
    std::string message;
  } cases[] = {
      {dir_ + "/missing.json", "No such file or directory (os error 2)"},
      {dir_, "Is a directory (os error 21)"},
      {fifo, "not a regular file"},  // no writer: a blocking open would wait for ever
      {"/dev/zero", "not a regular file"},  // endless: reading it would fill memory
      {std::string("quotes.json\0.txt", 16), "file name contained an unexpected NUL byte"},
      {write("latin1.json", "{\"name\": \"caf\xe9\"}"), "stream did not contain valid UTF-8"},
      {write("surrogate.json", "\"\xed\xa0\x80\""), "stream did not contain valid UTF-8"},
      {write("overlong.json", "\"\xc0\xaf\""), "stream did not contain valid UTF-8"},
      {write("truncated.json", "\"\xe2\x82"), "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(failure(c.path), c.message);
  }
}

TEST_F(TextFileTest, RefusesAFileBeyondTheSizeLimitBeforeReadingIt) {
  // Created empty, then stretched to one byte over the limit, the smallest size that must be
  // refused.
  const std::string path = write("huge.json", "");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxTextFileBytes + 1)), 0);  // sparse: costs no disk
  EXPECT_EQ(failure(path), "file is larger than 256 MiB");
}

}  // namespace
}  // namespace corvane
