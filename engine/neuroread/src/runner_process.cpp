/*
 * Keeps a child process running and exchanges frames with it over pipes: a four-byte little-endian
 * length, a JSON header, then as many raw bytes as the header's "bytes" says. A call takes the
 * mutex, starts the child if it is not alive, and hands over to one poll loop that writes the
 * request, reads the reply and drains standard error together, so that neither side blocks on a
 * full pipe. Failures found in that loop kill the child and throw, and the next call starts a new
 * one. Methods ending in `_locked` expect the mutex to be held.
 */
#include "runner_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "orvanta/layout/spawn.hpp"
#include "orvanta/neuroread/neuroread.hpp"

namespace orvanta::neuroread::detail {

namespace {

constexpr size_t MAX_HEADER_BYTES = 1 << 20;
constexpr size_t MAX_PAYLOAD_BYTES = size_t{1} << 31;
constexpr size_t ERR_TAIL_BYTES = 4000;

// The child must outlive the thread that happens to make it: the kernel sends
// the parent-death signal when the starting *thread* ends, and page threads
// come and go. So every child is started on one thread that lives as long as
// the process.
class Spawner {
 public:
  static Spawner& instance() {
    static Spawner* s = new Spawner;  // never destroyed: its thread never ends
    return *s;
  }
  // Blocks until the job has run, so a job may capture the caller's locals by reference. An
  // exception thrown by the job is stored in the future and rethrown here by `get`.
  void run(const std::function<void()>& fn) {
    std::packaged_task<void()> task(fn);
    auto done = task.get_future();
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(task));
    }
    cv_.notify_one();
    done.get();
  }

 private:
  Spawner() {
    std::thread([this] {
      pthread_setname_np(pthread_self(), "orvanta-runner");
      for (;;) {
        std::packaged_task<void()> job;
        {
          std::unique_lock lock(mu_);
          // The condition also covers jobs queued before the thread began to wait, and wake-ups
          // without a job.
          cv_.wait(lock, [&] { return !jobs_.empty(); });
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        // Runs outside the lock, so other threads can queue work while a child is being started.
        job();
      }
    }).detach();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::packaged_task<void()>> jobs_;
};

// Resetting to -1 makes a second call harmless, which the overlapping clean-up paths rely on.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Writes without SIGPIPE killing the process when the child is gone: the
// signal is blocked on this thread and a pending one is consumed.
ssize_t write_no_sigpipe(int fd, const char* data, size_t len) {
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  const ssize_t w = write(fd, data, len);
  // The signal calls below may change errno, and the caller decides by it whether to retry or give
  // up.
  const int saved = errno;
  if (w < 0 && errno == EPIPE) {
    // A zero timeout takes the pending SIGPIPE without waiting for one. It must be gone before the
    // old mask returns, or it would be delivered then.
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return w;
}

// Builds the length prefix and the header; a 300-byte header starts with the bytes 44, 1, 0, 0,
// since 300 = 1 * 256 + 44.
std::string frame_bytes(const nlohmann::json& header) {
  const std::string h = header.dump();
  std::string out(4, '\0');
  const auto n = static_cast<uint32_t>(h.size());
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xff);
  return out + h;
}

}  // namespace

RunnerProcess::RunnerProcess(std::vector<std::string> argv, std::chrono::milliseconds start_timeout,
                             std::chrono::milliseconds call_timeout)
    : argv_(std::move(argv)), start_timeout_(start_timeout), call_timeout_(call_timeout) {
  if (argv_.empty()) throw std::invalid_argument("RunnerProcess: empty argument vector");
}

RunnerProcess::~RunnerProcess() {
  std::lock_guard lock(mu_);
  stop_locked();
}

// Gives -1 when no child is running. A call holds the same mutex for its whole exchange, so this
// can wait as long as that call does.
pid_t RunnerProcess::pid() const {
  std::lock_guard lock(mu_);
  return pid_;
}

void RunnerProcess::ensure_started() {
  std::lock_guard lock(mu_);
  if (!alive_locked()) start_locked();
}

// Asks without blocking: waitpid returns 0 while the child runs. An ended child is reaped here and
// its pipes are closed, so that start_locked begins from a clean state.
bool RunnerProcess::alive_locked() {
  if (pid_ < 0) return false;
  int st = 0;
  const pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_ || (r < 0 && errno == ECHILD)) {
    // Cleared before stop_locked, which would otherwise signal a process number the system may
    // have given to another process.
    pid_ = -1;  // reaped (here or, by mistake, elsewhere)
    stop_locked();
    return false;
  }
  return true;
}

// Can be called in any state, including with no child. The blocking waitpid after SIGKILL collects
// the child so that no zombie stays behind.
void RunnerProcess::stop_locked() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
}

// Does not return, and its callers count on that. Stopping the child leaves err_tail_ intact, so
// its last output can still be added to the message.
void RunnerProcess::fail_locked(const std::string& message) {
  stop_locked();
  std::string text = message;
  const auto first = err_tail_.find_first_not_of(" \n\r\t");
  if (first != std::string::npos) text += ": " + err_tail_.substr(first);
  throw NeuroreadError(text);
}

void RunnerProcess::start_locked() {
  stop_locked();
  err_tail_.clear();

  // O_CLOEXEC keeps these ends out of other programs started at the same time. A stray copy of a
  // write end would hide the end of file that marks the child's exit.
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) throw NeuroreadError(std::string("pipe: ") + strerror(errno));
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]), close(in_pipe[1]);
    throw NeuroreadError(std::string("pipe: ") + strerror(errno));
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]), close(in_pipe[1]), close(out_pipe[0]), close(out_pipe[1]);
    throw NeuroreadError(std::string("pipe: ") + strerror(errno));
  }

  SpawnSpec spec;
  spec.program = argv_.at(0);
  spec.argv = argv_;
  spec.env = environment_with({});
  spec.stdin_fd = in_pipe[0];
  spec.stdout_fd = out_pipe[1];
  spec.stderr_fd = err_pipe[1];
  pid_t child = -1;
  std::optional<SpawnError> failure;
  // SpawnError is caught on the spawner thread and carried back in `failure`, so the pipes get
  // closed before the error is reported.
  Spawner::instance().run([&] {
    try {
      child = spawn_child(spec);
    } catch (const SpawnError& e) {
      failure = e;
    }
  });
  // The parent must give up the child's ends: while it held out_pipe[1] itself, reading out_ would
  // not reach end of file after the child's death.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  in_ = in_pipe[1];
  out_ = out_pipe[0];
  err_ = err_pipe[0];
  if (failure) {
    close_fd(in_), close_fd(out_), close_fd(err_);
    throw NeuroreadError("Не удалось запустить «" + argv_[0] + "»: " + failure->what());
  }
  // Set before the first read, so that a failure while waiting for the child also kills it.
  pid_ = child;

  // A large request on a blocking pipe could hold up the loop past its deadline, with the reply
  // and standard error left unread.
  fcntl(in_, F_SETFL, fcntl(in_, F_GETFL) | O_NONBLOCK);

  // The child speaks first: nothing is sent, and one frame with "ok" true is awaited within the
  // start timeout.
  Frame ready = read_reply_locked(nullptr, 0, start_timeout_, "запуск");
  if (!ready.header.is_object() || ready.header.value("ok", false) != true) {
    std::string why = "нет ответа";
    if (ready.header.is_object() && ready.header.contains("error") && ready.header["error"].is_string())
      why = ready.header["error"].get<std::string>();
    // The child gave its own reason, so the collected standard error is not added to it.
    err_tail_.clear();
    fail_locked("Нейросетевой модуль не запустился: " + why);
  }
}

// Sets "bytes" itself, overriding a value in the caller's header. A request that fails is not sent
// again; the error goes to the caller.
Frame RunnerProcess::call(const nlohmann::json& header, const void* payload, size_t bytes) {
  std::lock_guard lock(mu_);
  if (!alive_locked()) start_locked();
  nlohmann::json h = header;
  h["bytes"] = bytes;
  std::string out = frame_bytes(h);
  out.append(static_cast<const char*>(payload), bytes);
  return read_reply_locked(out.data(), out.size(), call_timeout_, "запрос");
}

// Writes `out` (when given) while reading the reply and draining the child's
// standard error, all under one deadline.
Frame RunnerProcess::read_reply_locked(const char* out, size_t out_len,
                                       std::chrono::milliseconds timeout, const char* what) {
  // One deadline covers the whole exchange, so a child that trickles out bytes cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  size_t written = 0;
  std::vector<char> in;
  // Grows as more becomes known: with a 60-byte header and a 16-byte payload it goes 4, 64, 80.
  size_t need = 4;  // bytes of the reply known to be required so far
  size_t header_len = 0;
  bool have_header = false;
  Frame frame;
  char buf[65536];
  for (;;) {
    if (in.size() >= need) {
      if (!have_header && need == 4) {
        // The casts to unsigned char prevent sign extension: byte 200 as a signed char would be
        // negative and set the upper bits.
        header_len = static_cast<size_t>(static_cast<unsigned char>(in[0])) |
                     static_cast<size_t>(static_cast<unsigned char>(in[1])) << 8 |
                     static_cast<size_t>(static_cast<unsigned char>(in[2])) << 16 |
                     static_cast<size_t>(static_cast<unsigned char>(in[3])) << 24;
        // A zero length must be refused, because `need` would stay 4 and this branch would repeat
        // forever.
        if (header_len == 0 || header_len > MAX_HEADER_BYTES)
          fail_locked("Нейросетевой модуль прислал повреждённый ответ");
        need = 4 + header_len;
        continue;
      }
      if (!have_header) {
        // With exceptions turned off, broken JSON comes back as a discarded value, and the failure
        // goes through fail_locked, which also stops the child.
        frame.header = nlohmann::json::parse(in.begin() + 4, in.begin() + static_cast<long>(need), nullptr, false);
        if (frame.header.is_discarded() || !frame.header.is_object())
          fail_locked("Нейросетевой модуль прислал повреждённый ответ");
        const auto& b = frame.header["bytes"];
        // A reply whose "bytes" is absent or not an unsigned number counts as having no payload.
        const size_t payload = b.is_number_unsigned() ? b.get<size_t>() : 0;
        if (payload > MAX_PAYLOAD_BYTES) fail_locked("Нейросетевой модуль прислал слишком большой ответ");
        have_header = true;
        need += payload;
        continue;
      }
      frame.payload.assign(in.begin() + static_cast<long>(4 + header_len), in.begin() + static_cast<long>(need));
      // `in` is local, so surplus bytes would be lost and the next reply would be read out of
      // step.
      if (in.size() > need) fail_locked("Нейросетевой модуль прислал лишние данные");
      return frame;
    }
    const auto now = std::chrono::steady_clock::now();
    // Tested after the buffered data, so a reply that is already complete is accepted even at the
    // deadline.
    if (now >= deadline) {
      fail_locked(std::string("Нейросетевой модуль не ответил вовремя (") + what + ", " +
                  std::to_string(timeout.count() / 1000) + " с)");
    }
    // The extra millisecond makes up for truncation: 0.4 ms left would count as 0 and make poll
    // spin.
    const int wait_ms = static_cast<int>(
        std::min<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1, 1000));
    pollfd fds[3];
    nfds_t n = 0;
    int wi = -1, oi = -1, ei = -1;
    // Watched just while there is something to send; an idle pipe is writable nearly all the time
    // and would wake poll at once on every pass.
    if (out && written < out_len) fds[wi = static_cast<int>(n++)] = {in_, POLLOUT, 0};
    fds[oi = static_cast<int>(n++)] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[ei = static_cast<int>(n++)] = {err_, POLLIN, 0};
    const int rc = poll(fds, n, wait_ms);
    if (rc < 0) {
      if (errno == EINTR) continue;
      fail_locked(std::string("poll: ") + strerror(errno));
    }
    if (ei >= 0 && (fds[ei].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t r = read(err_, buf, sizeof buf);
      if (r > 0) {
        err_tail_.append(buf, static_cast<size_t>(r));
        if (err_tail_.size() > ERR_TAIL_BYTES) err_tail_.erase(0, err_tail_.size() - ERR_TAIL_BYTES);
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        // At end of file the descriptor is dropped, or poll would keep reporting the hang-up. The
        // exchange itself goes on.
        close_fd(err_);
      }
    }
    if (wi >= 0 && (fds[wi].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // May write a part; `written` remembers where to go on. On a broken pipe this call is what
      // turns the poll event into an error.
      const ssize_t w = write_no_sigpipe(in_, out + written, out_len - written);
      if (w > 0) written += static_cast<size_t>(w);
      else if (w < 0 && errno != EAGAIN && errno != EINTR)
        fail_locked(std::string("Нейросетевой модуль завершился (") + what + ")");
    }
    if (fds[oi].revents & (POLLIN | POLLHUP | POLLERR)) {
      // After a hang-up, read still hands out what is left in the pipe and returns 0 once it is
      // empty, so a last reply is not lost.
      const ssize_t r = read(out_, buf, sizeof buf);
      if (r > 0) {
        in.insert(in.end(), buf, buf + r);
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        // Give the child's last words on standard error a moment to arrive.
        for (int i = 0; i < 20 && err_ >= 0; ++i) {
          pollfd e{err_, POLLIN, 0};
          // Ends at the first 50 ms without output, so the 20 rounds add about a second at most.
          if (poll(&e, 1, 50) <= 0) break;
          const ssize_t k = read(err_, buf, sizeof buf);
          if (k <= 0) break;
          err_tail_.append(buf, static_cast<size_t>(k));
        }
        if (err_tail_.size() > ERR_TAIL_BYTES) err_tail_.erase(0, err_tail_.size() - ERR_TAIL_BYTES);
        fail_locked(std::string("Нейросетевой модуль завершился (") + what + ")");
      }
    }
  }
}

}  // namespace orvanta::neuroread::detail
