// Reading a record file whole into memory as UTF-8 text, refusing anything that is not a
// plain file of reasonable size: a FIFO or a device (/dev/zero) would otherwise block the
// interpreter or fill memory without end.
//
//   const std::string text = read_text_file(path);  // throws TextFileError("No such file or directory")
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace corvane {

// Larger than any market-data or configuration file; a file beyond it is refused before
// anything is allocated.
inline constexpr std::uint64_t kMaxTextFileBytes = std::uint64_t{256} << 20;

// Why a file could not be read, as the operating system or the check words it.
class TextFileError : public std::exception {
 public:
  explicit TextFileError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The whole content of the regular file at `path`, checked to be valid UTF-8.
std::string read_text_file(const std::string& path);

}  // namespace corvane
