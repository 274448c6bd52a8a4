/*
 * Loads a regular file whole into a string and accepts it only when its bytes are valid UTF-8.
 * read_text_file opens the path first and then checks type and size through the open descriptor,
 * so the checks and the reads concern the same file even if the path is replaced meanwhile. A loop
 * fills the buffer until the system reports the end, and is_well_formed_utf8 has the last word.
 * Failures found on the way leave as TextFileError, with FileDescriptor closing the file.
 */
#include "conv/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane {
namespace {

// Callers pass errno as the argument, so its value is taken before the string work here can change
// it.
[[noreturn]] void throw_os_error(int error) {
  throw TextFileError(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
}

// Sole owner of the descriptor: copying is deleted because two owners would close the same number
// twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_well_formed_utf8(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the allowed range of the second byte excludes overlong
    unsigned char high = 0xBF; // forms, UTF-16 surrogates and code points past U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Since i < size the subtraction cannot wrap, and the check keeps the continuation reads below
    // inside the text.
    if (size - i < length) return false;
    // E0 80 80 fails because 0x80 is below 0xA0 (overlong), and ED A0 80 fails because 0xA0 is
    // above 0x9F (surrogate U+D800).
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string read_text_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw TextFileError("file name contained an unexpected NUL byte");
  // Non-blocking, so opening a FIFO with no writer returns at once instead of waiting.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) throw_os_error(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) throw_os_error(errno);
  if (S_ISDIR(status.st_mode)) throw_os_error(EISDIR);
  if (!S_ISREG(status.st_mode)) throw TextFileError("not a regular file");
  if (static_cast<std::uint64_t>(status.st_size) > kMaxTextFileBytes) {
    throw TextFileError("file is larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MiB");
  }
  std::string text;
  text.resize(static_cast<std::size_t>(status.st_size));
  std::size_t filled = 0;
  // The size was taken once; a file that grows meanwhile is read up to the limit only.
  while (true) {
    // A full buffer does not prove the end of the file, and a zero-length read would return 0 and
    // look like it. An empty file therefore grows the buffer to 4096 bytes, reads 0 and stops.
    if (filled == text.size()) {
      if (text.size() >= kMaxTextFileBytes) {
        char probe = 0;
        const ssize_t extra = ::read(file.get(), &probe, 1);
        if (extra > 0) throw TextFileError("file is larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MiB");
        if (extra == 0) break;
        if (errno == EINTR) continue;
        throw_os_error(errno);
      }
      text.resize(std::min<std::size_t>(kMaxTextFileBytes, text.size() + 4096));
    }
    const ssize_t got = ::read(file.get(), text.data() + filled, text.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // Drops the unread tail left by the last growth step or by a file that shrank.
  text.resize(filled);
  if (!is_well_formed_utf8(text)) throw TextFileError("stream did not contain valid UTF-8");
  return text;
}

}  // namespace corvane
