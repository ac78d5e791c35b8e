// Stands in for the `tesseract` program while a benchmark runs: placed as
// `tesseract` in a folder put first on PATH, it starts the real program
// (ORVANTA_TESS_SPY_REAL) with the same arguments, waits for it, and appends
// one line per run to the file named by ORVANTA_TESS_SPY_LOG:
//
//   pid <TAB> parent pid <TAB> start (s since the epoch) <TAB> wall s <TAB>
//       CPU s <TAB> width <TAB> height <TAB> input hash <TAB> arguments
//       joined by US (0x1f)
//
// The picture's size is read from its PNG, BMP or TIFF header (0 x 0 for anything
// else, such as `--list-langs`), a list of pictures' from theirs; the hash
// (FNV-1a of the file) tells the same pixels read twice. The exit status and the streams are the real program's.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Picture {
  long width = 0, height = 0;
  std::uint64_t hash = 0;
};

std::uint32_t be32(const unsigned char* p) { return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
std::int32_t le32(const unsigned char* p) {
  return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                      (std::uint32_t(p[3]) << 24));
}

// FNV-1a: the start value, and one step of it over a byte (or over a whole
// hash, for a list of pictures).
constexpr std::uint64_t FNV_BASIS = 1469598103934665603ull;
std::uint64_t fnv_step(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 1099511628211ull; }

// Width and height from the first directory of a TIFF file (either byte
// order), or 0 x 0 where the file ends before them.
void tiff_size(const std::string& bytes, Picture& pic) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const bool little = b[0] == 'I';
  auto u16 = [&](size_t at) -> std::uint32_t {
    return at + 2 > bytes.size() ? 0 : little ? b[at] | (b[at + 1] << 8) : (b[at] << 8) | b[at + 1];
  };
  auto u32 = [&](size_t at) -> std::uint32_t {
    if (at + 4 > bytes.size()) return 0;
    return little ? std::uint32_t(le32(b + at)) : be32(b + at);
  };
  const size_t dir = u32(4);
  const std::uint32_t n = u16(dir);
  for (std::uint32_t i = 0; i < n; ++i) {
    const size_t e = dir + 2 + 12 * size_t(i);
    const std::uint32_t tag = u16(e), type = u16(e + 2);
    const std::uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);  // SHORT or LONG
    if (tag == 256) pic.width = value;
    if (tag == 257) pic.height = value;
  }
}

Picture read_picture(const char* path) {
  Picture pic;
  std::ifstream in(path, std::ios::binary);
  if (!in) return pic;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    pic.width = be32(b + 16);
    pic.height = be32(b + 20);
  } else if (bytes.size() >= 26 && bytes.compare(0, 2, "BM") == 0) {
    pic.width = le32(b + 18);
    pic.height = std::labs(le32(b + 22));
  } else if (bytes.size() >= 8 && (bytes.compare(0, 4, "II*\0", 4) == 0 || bytes.compare(0, 4, "MM\0*", 4) == 0)) {
    tiff_size(bytes, pic);
  }
  std::uint64_t h = FNV_BASIS;
  for (unsigned char c : bytes) h = fnv_step(h, c);
  pic.hash = h;
  return pic;
}

// A picture, or a list of pictures read in one run (one path a line): the
// list counts as its pictures stacked, widest width and summed height, its
// hash that of their hashes.
Picture read_input(const char* path) {
  Picture pic = read_picture(path);
  if (pic.width > 0) return pic;
  std::ifstream in(path);
  std::string line;
  std::uint64_t h = FNV_BASIS;
  bool listed = false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const Picture p = read_picture(line.c_str());
    if (p.width == 0) return pic;  // not a list of pictures
    listed = true;
    pic.width = std::max(pic.width, p.width);
    pic.height += p.height;
    h = fnv_step(h, p.hash);
  }
  if (listed) pic.hash = h;
  return pic;
}

}  // namespace

int main(int argc, char** argv) {
  const char* real = std::getenv("ORVANTA_TESS_SPY_REAL");
  const char* log = std::getenv("ORVANTA_TESS_SPY_LOG");
  if (!real || !*real) {
    std::fprintf(stderr, "tess_spy: ORVANTA_TESS_SPY_REAL is not set\n");
    return 127;
  }
  const Picture pic = argc > 1 ? read_input(argv[1]) : Picture{};
  const auto t0 = std::chrono::steady_clock::now();
  const double start = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    // The real program dies with the stand-in, as it would with the engine.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    argv[0] = const_cast<char*>(real);
    execv(real, argv);
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                     double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
  if (log && *log) {
    std::string line = std::to_string(getpid()) + "\t" + std::to_string(getppid()) + "\t" + std::to_string(start) + "\t" +
                       std::to_string(wall) +
                       "\t" + std::to_string(cpu) + "\t" + std::to_string(pic.width) + "\t" +
                       std::to_string(pic.height) + "\t" + std::to_string(pic.hash) + "\t";
    for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? "\x1f" : "") + argv[i];
    line += "\n";
    // One write of one line under a lock: runs of several pages at once
    // never interleave.
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      flock(fd, LOCK_EX);
      [[maybe_unused]] const ssize_t n = write(fd, line.data(), line.size());
      flock(fd, LOCK_UN);
      close(fd);
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}
