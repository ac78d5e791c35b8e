// Output files: written under a temporary name of their own beside the target
// and renamed over it, so a reader never sees half a file and two runs that
// write the same target never write into each other's temporary file.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <stdexcept>

#include "detail.hpp"
#include "orvanta/layout/io_reason.hpp"

namespace orvanta::inkpatch {

namespace {

std::string unique_suffix() {
  static std::atomic<unsigned long> counter{0};
  thread_local std::mt19937_64 gen(std::random_device{}());
  static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned long long r = gen();
  std::string s = "." + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-";
  for (int k = 0; k < 8; ++k, r /= 36) s += digits[r % 36];
  return s + ".tmp";
}

}  // namespace

TempBeside::TempBeside(const std::filesystem::path& target) : target_(target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path cand = target;
    cand += unique_suffix();
    // O_EXCL with O_NOFOLLOW: a name that exists in any form, a link planted
    // by someone else included, is never opened; another name is drawn.
    const int fd = ::open(cand.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      path_ = cand;
      return;
    }
    if (errno != EEXIST) break;
  }
  throw ToolError("Не удалось записать файл " + quoted_name(target) + ": " + io_reason(errno));
}

TempBeside::~TempBeside() {
  close_fd();
  if (!committed_) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

void TempBeside::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TempBeside::write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ToolError("Не удалось записать файл " + quoted_name(target_) + ": " + io_reason(n < 0 ? errno : EIO));
    done += static_cast<size_t>(n);
  }
}

void TempBeside::commit() {
  const bool closed = fd_ < 0 || ::close(fd_) == 0;
  const int close_err = closed ? 0 : errno;
  fd_ = -1;
  std::error_code ec;
  if (closed) std::filesystem::rename(path_, target_, ec);
  if (!closed || ec)
    throw ToolError("Не удалось записать файл " + quoted_name(target_) + ": " + io_reason(closed ? ec.value() : close_err));
  committed_ = true;
}

std::string quoted_name(const std::filesystem::path& p) {
  const std::string name = p.filename().string();
  return "«" + (name.empty() ? p.string() : name) + "»";
}

void make_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw ToolError("Не удалось создать папку «" + dir.string() + "»: " + io_reason(ec), ec.message());
}

void write_file_atomic(const std::filesystem::path& path, const std::string& bytes) {
  TempBeside tmp(path);
  tmp.write(bytes);
  tmp.commit();
}

}  // namespace orvanta::inkpatch
