// The runner process and its framing, with small stand-in runners.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine.hpp"
#include "lines.hpp"
#include "orvanta/neuroread/neuroread.hpp"
#include "runner_process.hpp"

namespace fs = std::filesystem;
namespace nr = orvanta::neuroread;
namespace d = orvanta::neuroread::detail;
using namespace std::chrono_literals;

namespace {

// Deadlines of calls that end on their own: wide enough for a machine with
// every core busy; the tests of time-outs use short ones on runners that
// never answer.
constexpr std::chrono::seconds GENEROUS{300};

// Looks in fixed system directories and ignores PATH, unlike the search in the library. An empty
// result makes the fixture skip its tests.
std::string node_program() {
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    for (const char* name : {"node", "nodejs"}) {
      const fs::path p = fs::path(dir) / name;
      if (access(p.c_str(), X_OK) == 0) return p.string();
    }
  }
  return {};
}

// Frame helpers shared by the stand-in runners.
const char* FRAMES_JS = R"(
const fs = require('fs');
function send(h, payload) {
  const body = Buffer.from(JSON.stringify({...h, bytes: payload ? payload.length : 0}));
  const len = Buffer.alloc(4); len.writeUInt32LE(body.length, 0);
  fs.writeSync(1, len); fs.writeSync(1, body); if (payload && payload.length) fs.writeSync(1, payload);
}
let buf = Buffer.alloc(0);
function onFrame(fn) {
  process.stdin.on('data', (c) => {
    buf = Buffer.concat([buf, c]);
    for (;;) {
      if (buf.length < 4) return;
      const hl = buf.readUInt32LE(0);
      if (buf.length < 4 + hl) return;
      const h = JSON.parse(buf.subarray(4, 4 + hl));
      if (buf.length < 4 + hl + h.bytes) return;
      const p = buf.subarray(4 + hl, 4 + hl + h.bytes);
      buf = buf.subarray(4 + hl + h.bytes);
      fn(h, p);
    }
  });
}
)";

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_ = node_program();
    if (node_.empty()) GTEST_SKIP() << "Node.js is not installed";
    std::string tmpl = (fs::temp_directory_path() / "neuroread-runner-XXXXXX").string();
    // mkdtemp() writes the generated name over the X characters, so it needs a modifiable string.
    // When Node.js is missing this is not reached, and dir_ stays empty for TearDown() to check.
    dir_ = mkdtemp(tmpl.data());
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // A stand-in runner with the frame helpers and `body`.
  std::vector<std::string> script(const std::string& name, const std::string& body) {
    const fs::path p = dir_ / (name + ".js");
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before a runner starts.
    std::ofstream(p) << FRAMES_JS << body;
    return {node_, p.string()};
  }
  std::string node_;
  fs::path dir_;
};

// Sends the ready frame, then returns each payload with its dims. The model name "bad" gets an
// error reply instead, while the process keeps running.
const char* ECHO = R"(
send({ok: true, ready: true});
onFrame((h, p) => {
  if (h.model === 'bad') send({ok: false, error: 'no such model'});
  else send({ok: true, dims: h.dims}, p);
});
)";

d::Tensor tensor(std::vector<float> values) {
  d::Tensor t;
  // The size must be read before values is moved from on the next line. Three values give dims {1,
  // 3}.
  t.dims = {1, static_cast<int64_t>(values.size())};
  t.data = std::move(values);
  return t;
}

}  // namespace

TEST_F(RunnerTest, RepliesCarryHeaderAndPayload) {
  d::RunnerProcess runner(script("echo", ECHO), GENEROUS, GENEROUS);
  const float data[3] = {1.5f, -2.0f, 3.25f};
  const d::Frame reply = runner.call({{"op", "run"}, {"dims", {3}}}, data, sizeof data);
  EXPECT_EQ(reply.header["ok"], true);
  ASSERT_EQ(reply.payload.size(), sizeof data);
  EXPECT_EQ(std::memcmp(reply.payload.data(), data, sizeof data), 0);
  // A large payload goes through whole.
  std::vector<float> big(3'000'000);
  // The payload is 12,000,000 bytes, far more than a pipe buffers, so it crosses in many partial
  // reads and writes. Each value differs and is exact as a float, so a lost or misplaced piece
  // shows up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<float>(i);
  const d::Frame large = runner.call({{"op", "run"}, {"dims", {big.size()}}}, big.data(), big.size() * 4);
  ASSERT_EQ(large.payload.size(), big.size() * 4);
  EXPECT_EQ(std::memcmp(large.payload.data(), big.data(), large.payload.size()), 0);
}

TEST_F(RunnerTest, ConcurrentCallersEachGetTheirOwnReply) {
  d::RunnerProcess runner(script("echo", ECHO), GENEROUS, GENEROUS);
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 20; ++k) {
        // The pair of thread and round number is unique among the 8 * 20 = 160 calls, so a reply
        // meant for another caller cannot match.
        const float v[2] = {static_cast<float>(t), static_cast<float>(k)};
        const d::Frame r = runner.call({{"op", "run"}, {"dims", {2}}}, v, sizeof v);
        // The size is compared first, so memcmp never reads past a short payload.
        good += r.payload.size() == sizeof v && std::memcmp(r.payload.data(), v, sizeof v) == 0;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 160);
}

TEST_F(RunnerTest, ARunnerThatDiesMidCallFailsThatCallAndIsRestartedOnTheNext) {
  // The first runner dies on its first request; the one started after it answers.
  const std::string marker = (dir_ / "died").string();
  // The marker file outlives the process, which is how the second runner knows not to crash.
  // dump() turns the path into a quoted and escaped string that is also a valid JavaScript
  // literal.
  d::RunnerProcess runner(script("dies", "const marker = " + nlohmann::json(marker).dump() + R"(;
send({ok: true, ready: true});
onFrame((h, p) => {
  if (!fs.existsSync(marker)) { fs.writeFileSync(marker, ''); console.error('runner crashed'); process.exit(3); }
  send({ok: true, dims: h.dims}, p);
});
)"),
                          GENEROUS, GENEROUS);
  // Started explicitly to learn the first process id before the call that ends it.
  runner.ensure_started();
  const pid_t first = runner.pid();
  const float v = 1.0f;
  try {
    runner.call({{"op", "run"}}, &v, sizeof v);
    FAIL() << "expected a failure";
  } catch (const nr::NeuroreadError& e) {
    // The child wrote this text to its standard error, so the exception has to include that output
    // and not just report the exit.
    EXPECT_NE(std::string(e.what()).find("runner crashed"), std::string::npos) << e.what();
  }
  // The dead child is already cleared away when the exception arrives; the restart waits for the
  // next call.
  EXPECT_EQ(runner.pid(), -1);
  const d::Frame r = runner.call({{"op", "run"}}, &v, sizeof v);
  EXPECT_EQ(r.header["ok"], true);
  EXPECT_NE(runner.pid(), first);
}

TEST_F(RunnerTest, AKilledRunnerIsRestartedOnTheNextCall) {
  d::RunnerProcess runner(script("echo", ECHO), GENEROUS, GENEROUS);
  runner.ensure_started();
  const pid_t first = runner.pid();
  ASSERT_GT(first, 0);
  kill(first, SIGKILL);
  const float v = 2.0f;
  // Whether the death is seen before the request or during it, the runner
  // answers again at the latest on the call after.
  bool answered = false;
  // Two attempts are enough: if the first request meets the dying process and fails, the second
  // starts a fresh one.
  for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
    try {
      answered = runner.call({{"op", "run"}}, &v, sizeof v).header["ok"] == true;
    } catch (const nr::NeuroreadError&) {
    }
  }
  EXPECT_TRUE(answered);
  EXPECT_NE(runner.pid(), first);
}

TEST_F(RunnerTest, ASilentRunnerTimesOutAndIsKilled) {
  // Only the call timeout is short. Start-up keeps the wide limit, so a slow Node.js launch is not
  // mistaken for the silence under test.
  d::RunnerProcess runner(script("silent", "send({ok: true, ready: true}); onFrame(() => {});"), GENEROUS, 1s);
  runner.ensure_started();
  const pid_t pid = runner.pid();
  const auto start = std::chrono::steady_clock::now();
  const float v = 0.0f;
  EXPECT_THROW(runner.call({{"op", "run"}}, &v, sizeof v), nr::NeuroreadError);
  // The bound is far above the 1 s timeout to allow for a busy machine, but well below GENEROUS,
  // so using the wrong limit would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  EXPECT_EQ(runner.pid(), -1);
  // Signal 0 sends nothing and only asks whether the process exists. An exited child that was not
  // waited for still exists, so this also requires that it was reaped.
  EXPECT_NE(kill(pid, 0), 0) << "the stuck runner is gone";
}

TEST_F(RunnerTest, StartFailuresCarryTheReason) {
  struct Case {
    const char* name;
    std::string body;
    const char* reason;
    std::chrono::seconds deadline;  // only the hanging runner waits for it
  };
  // The four ways a start can fail are a refusal frame, an exit with a message on standard error,
  // a broken frame and no frame at all. The garbage case opens with four 255 bytes, a header
  // length of 4,294,967,295. In the last case the interval timer keeps Node.js alive without
  // sending anything, so the 1 s deadline has to end the wait.
  for (const Case& c :
       {Case{"refuses", "send({ok: false, error: 'model is broken'}); process.exit(1);", "model is broken", GENEROUS},
        Case{"exits", "console.error('cannot load runtime'); process.exit(1);", "cannot load runtime", GENEROUS},
        Case{"garbage", "fs.writeSync(1, Buffer.from([255, 255, 255, 255, 1, 2]));", "повреждённый", GENEROUS},
        Case{"hangs", "setInterval(() => {}, 1000);", "вовремя", 1s}}) {
    SCOPED_TRACE(c.name);
    d::RunnerProcess runner(script(c.name, c.body), c.deadline, c.deadline);
    try {
      runner.ensure_started();
      ADD_FAILURE() << "expected a failure";
    } catch (const nr::NeuroreadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_EQ(runner.pid(), -1);
  }
  // Construction must succeed even for a program that does not exist; the error belongs to
  // ensure_started().
  d::RunnerProcess missing({(dir_ / "no-such-program").string()}, 2s, 2s);
  EXPECT_THROW(missing.ensure_started(), nr::NeuroreadError);
}

TEST_F(RunnerTest, EngineReportsModelErrorsAndStartFailures) {
  // The engine starts the runner as: node runner.js det=... cls=... rec=...
  const auto argv = script("echo", ECHO);
  std::ofstream(dir_ / "dict.txt") << "a\nb\n";
  d::EngineOptions o;
  o.node = argv[0];
  o.runner = argv[1];
  o.det_model = dir_ / "det.onnx";
  o.cls_model = dir_ / "cls.onnx";
  o.rec_model = dir_ / "rec.onnx";
  o.rec_keys = dir_ / "dict.txt";
  d::Engine engine(o);
  // The engine puts an empty entry for the blank class before the listed characters and a space
  // after them. The final newline of the file adds no entry of its own.
  EXPECT_EQ(engine.keys(), (std::vector<std::string>{"", "a", "b", " "}));
  const d::Tensor out = engine.run("det", tensor({1, 2, 3}));
  EXPECT_EQ(out.dims, (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(out.data, (std::vector<float>{1, 2, 3}));
  try {
    engine.run("bad", tensor({1}));
    ADD_FAILURE() << "expected a failure";
  } catch (const nr::NeuroreadError& e) {
    EXPECT_NE(std::string(e.what()).find("no such model"), std::string::npos) << e.what();
  }
  // A model error leaves the runner running.
  EXPECT_EQ(engine.run("det", tensor({4})).data, std::vector<float>{4});

  o.rec_keys = dir_ / "missing.txt";
  // A missing character list is reported by the constructor, before any model is run.
  EXPECT_THROW(d::Engine{o}, nr::NeuroreadError);
}

// Recognition results decided by the stand-in from each line image's grey
// level, with the character list "a" (classes: blank, "a", space).
const char* SCRIPTED_REC = R"(
send({ok: true, ready: true});
onFrame((h, p) => {
  const x = new Float32Array(p.buffer.slice(p.byteOffset, p.byteOffset + p.length));
  const n = h.dims[0];
  if (h.model === 'cls') {
    const out = new Float32Array(n * 2);
    for (let i = 0; i < n; ++i) { out[2 * i] = 1; }
    return send({ok: true, dims: [n, 2]}, Buffer.from(out.buffer));
  }
  const each = x.length / n, T = 3, C = 3;
  const out = new Float32Array(n * T * C);
  const put = (i, t, cls, p) => {
    for (let c = 0; c < C; ++c) out[(i * T + t) * C + c] = (1 - p) / 2;
    out[(i * T + t) * C + cls] = p;
  };
  for (let i = 0; i < n; ++i) {
    const v = x[i * each];  // -1 black .. 1 white
    for (let t = 0; t < T; ++t) put(i, t, 0, 1);
    if (v < -0.75) { put(i, 1, 2, 0.9); }                        // only a space
    else if (v < -0.25) { put(i, 1, 1, 0.5); }                   // "a" at exactly the minimum score
    else if (v < 0.25) { put(i, 1, 1, 0.25); }                   // "a" below it
    else { put(i, 0, 2, 0.9); put(i, 1, 1, 0.9); put(i, 2, 2, 0.9); }  // " a "
  }
  send({ok: true, dims: [n, T, C]}, Buffer.from(out.buffer));
});
)";

TEST_F(RunnerTest, RecognizeKeepsConfidentNonEmptyTrimmedLines) {
  const auto argv = script("scripted", SCRIPTED_REC);
  std::ofstream(dir_ / "dict.txt") << "a";
  d::EngineOptions o;
  o.node = argv[0];
  o.runner = argv[1];
  o.rec_keys = dir_ / "dict.txt";
  d::Engine engine(o);
  // Four uniform lines: black, dark grey, mid grey, light grey.
  nr::DetResult det;
  det._img = cv::Mat(40, 240, CV_8UC3, cv::Scalar::all(0));
  const int greys[4] = {0, 64, 128, 230};
  for (int i = 0; i < 4; ++i) {
    det._img(cv::Rect(60 * i, 0, 60, 40)).setTo(cv::Scalar::all(greys[i]));
    const float x0 = 60.0f * i + 10, x1 = x0 + 40;
    det._dt_boxes.push_back({{x0, 5}, {x1, 5}, {x1, 35}, {x0, 35}});
    det.polys.push_back(det._dt_boxes.back());
    det.boxes.push_back({static_cast<int>(x0), 5, static_cast<int>(x1), 35});
  }
  const auto got = d::recognize_with([&]() -> d::Engine& { return engine; }, det, {0, 1, 2, 3, 3, 9, -2});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.at(1).first, "a");
  // A score equal to the minimum is kept. 0.5 is exact in binary, so it can be compared directly,
  // while 0.9 is rounded as a float and needs a tolerance.
  EXPECT_EQ(got.at(1).second, 0.5);
  EXPECT_EQ(got.at(3).first, "a");
  EXPECT_NEAR(got.at(3).second, 0.9, 1e-6);
}
