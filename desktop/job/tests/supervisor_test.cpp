#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <thread>

#include "orvanta/job/desktop_job.hpp"
#include "orvanta/layout/helpers.hpp"

using namespace orvanta;
using namespace orvanta::job;
namespace fs = std::filesystem;

namespace {

class Supervisor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orvanta-sv-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("LOCALAPPDATA", (dir / "home").c_str(), 1);
    // The test engine's "PDF" is a script; its page count comes from it.
    set_pdf_page_counter([](const std::string& path) {
      std::ifstream in(path);
      return nlohmann::json::parse(in).value("pages", 1);
    });
    options.worker_cmd = std::vector<std::string>{JOB_TEST_WORKER, (dir / "job").string()};
    options.poll_sec = 0.05;
    options.stall_sec = 0;
    options.use_logger = false;
    options.mode = "gentle";
    options.profile = MachineProfile{4, 16000, 8000};
    options.on_notice = [this](const std::string& text, const std::string&) { notices.push_back(text); };
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string script(const nlohmann::json& s) {
    const fs::path p = dir / "doc.pdf";
    std::ofstream(p) << s.dump();
    return p.string();
  }
  // How many times each page was recognised, over all attempts.
  std::map<int, int> recognitions() {
    std::map<int, int> count;
    std::ifstream in(dir / "job" / "trace.txt");
    int page;
    std::string engine;
    while (in >> page >> engine) ++count[page];
    return count;
  }
  static std::string text_of(const LayoutPage& p) { return element_as<Paragraph>(p.elements.at(0))->text; }

  fs::path dir;
  JobOptions options;
  std::vector<std::string> notices;
};

}  // namespace

TEST_F(Supervisor, CleanRunReturnsEveryPageAndThePreview) {
  const auto src = script({{"pages", 3}});
  std::vector<std::string> phases;
  options.on_progress = [&](int, int, const std::string& phase) { phases.push_back(phase); };
  JobSupervisor sup(src, "rus", "tesseract", dir / "job", options);
  const auto r = sup.run();
  EXPECT_EQ(r.state, "done") << r.error;
  ASSERT_TRUE(r.pages);
  ASSERT_EQ(r.pages->size(), 3u);
  EXPECT_EQ(text_of((*r.pages)[2]), "страница 3 tesseract");
  EXPECT_TRUE(r.preview && fs::exists(*r.preview));
  EXPECT_EQ(r.attempts, 1);
  EXPECT_TRUE(notices.empty());
  EXPECT_FALSE(phases.empty());
}

TEST_F(Supervisor, MemoryFailuresEscalateThenBlacklistThePage) {
  const auto src = script({{"pages", 4}, {"bad_alloc", {2}}});
  JobSupervisor sup(src, "rus", "hybrid", dir / "job", options);
  const auto r = sup.run();
  EXPECT_EQ(r.state, "done") << r.error;
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0], "Не хватило памяти — повторяю в экономном режиме (меньше разрешение, страницы по одной)…");
  EXPECT_EQ(notices[1], "Памяти всё ещё мало — повторяю упрощённым распознаванием (без нейросетевого разбора структуры)…");
  EXPECT_EQ(notices[2], "Странице 3 не хватило памяти — пропускаю её, продолжаю с остальными.");
  EXPECT_EQ(r.blacklist, (std::vector<int>{2}));
  EXPECT_TRUE(sup.current_plan().lowmem);
  ASSERT_EQ(r.pages->size(), 4u);
  EXPECT_EQ(text_of((*r.pages)[2]), "[Страница 3 не распознана]");
  // Pages finished before the failures came back from their checkpoints:
  // every page was recognised exactly once.
  EXPECT_EQ(recognitions(), (std::map<int, int>{{0, 1}, {1, 1}, {3, 1}}));
  EXPECT_EQ(text_of((*r.pages)[3]), "страница 4 tesseract");
}

TEST_F(Supervisor, GroupMemoryAboveTheCapCountsAsMemoryFailure) {
  // 300 MiB available gives a 300 MiB cap; the page takes 512 MiB.
  options.profile = MachineProfile{4, 16000, 300};
  const auto src = script({{"pages", 2}, {"hog", {1}}});
  JobSupervisor sup(src, "rus", "tesseract", dir / "job", options);
  const auto r = sup.run();
  EXPECT_EQ(r.state, "done") << r.error;
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].rfind("Не хватило памяти", 0), 0u);
  EXPECT_EQ(notices[1], "Странице 2 не хватило памяти — пропускаю её, продолжаю с остальными.");
  EXPECT_GE(r.peak_mb, 300);
}

TEST_F(Supervisor, TwoCrashesOnOnePageBlacklistIt) {
  const auto src = script({{"pages", 3}, {"segv", {1}}});
  JobSupervisor sup(src, "rus", "tesseract", dir / "job", options);
  const auto r = sup.run();
  EXPECT_EQ(r.state, "done") << r.error;
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].rfind("Сбой распознавания (код 139)", 0), 0u) << notices[0];
  EXPECT_EQ(notices[1], "Страница 2 вызывает сбой — пропускаю её, продолжаю с остальными.");
  EXPECT_EQ(r.blacklist, (std::vector<int>{1}));
  EXPECT_EQ(recognitions(), (std::map<int, int>{{0, 1}, {2, 1}}));
}

TEST_F(Supervisor, OnePageJobNeverBlacklistsItsPage) {
  const auto src = script({{"pages", 1}, {"bad_alloc", {0}}});
  JobSupervisor sup(src, "rus", "tesseract", dir / "job", options);
  const auto r = sup.run();
  EXPECT_EQ(r.state, "error");
  EXPECT_EQ(r.error,
            "Недостаточно памяти для обработки файла. Закройте другие программы или выберите «Щадящий» режим (⚙).");
  EXPECT_EQ(r.attempts, 2);  // low-memory retry, then give up (already "tesseract")
}

TEST_F(Supervisor, StallIsReportedAndSkipBlacklistsTheHungPage) {
  const auto src = script({{"pages", 3}, {"hang", {1}}});
  options.stall_sec = 1;
  JobSupervisor* self = nullptr;
  std::vector<int> stalled;
  // On a loaded machine the worker's start or an ordinary page may itself
  // look like a stall; only the hung page is skipped, once.
  bool skipped = false;
  options.on_stalled = [&](int page, double) {
    stalled.push_back(page);
    if (page == 2 && !skipped) {
      skipped = true;
      self->skip_current_page();
    } else {
      self->keep_waiting();
    }
  };
  JobSupervisor sup(src, "rus", "tesseract", dir / "job", options);
  self = &sup;
  const auto r = sup.run();
  std::string seen;
  for (const auto& n : notices) seen += n + " | ";
  for (int p : stalled) seen += "stall " + std::to_string(p) + " | ";
  EXPECT_EQ(r.state, "done") << r.error << " :: " << seen;
  // Slow starts or pages beside a busy machine may be reported as well (and
  // are waited for); the hung page must have been among the reports.
  EXPECT_NE(std::find(stalled.begin(), stalled.end(), 2), stalled.end()) << seen;
  EXPECT_EQ(r.blacklist, (std::vector<int>{1})) << seen;
  EXPECT_EQ(notices.back(), "Страница 2 пропущена по вашему решению — продолжаю с остальными.");
}

TEST_F(Supervisor, CancelEndsTheWholeProcessGroup) {
  const auto src = script({{"pages", 2}, {"hang", {0}}});
  JobSupervisor sup(src, "rus", "tesseract", dir / "job", options);
  std::thread canceller([&] {
    for (int i = 0; i < 400 && !fs::exists(dir / "job" / "pgid.txt"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    sup.cancel();
  });
  const auto r = sup.run();
  canceller.join();
  EXPECT_EQ(r.state, "cancelled");
  pid_t pgid = 0;
  std::ifstream(dir / "job" / "pgid.txt") >> pgid;
  ASSERT_GT(pgid, 0);
  // No live (non-zombie) process is left in the worker's group.
  bool alive = true;
  for (int i = 0; i < 100 && alive; ++i) {
    alive = false;
    for (const auto& e : fs::directory_iterator("/proc")) {
      const std::string name = e.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(e.path() / "stat");
      std::string line;
      if (!std::getline(in, line)) continue;
      std::istringstream ss(line.substr(line.rfind(')') + 2));
      std::string state, ppid, pgrp;
      ss >> state >> ppid >> pgrp;
      if (std::stoi(pgrp) == pgid && state != "Z") alive = true;
    }
    if (alive) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(alive);
}

TEST_F(Supervisor, MissingWorkerAndAttemptLimit) {
  options.worker_cmd = std::vector<std::string>{"/nonexistent/orvanta", "--worker", (dir / "job").string()};
  JobSupervisor sup(script({{"pages", 1}}), "rus", "tesseract", dir / "job", options);
  const auto r = sup.run();
  EXPECT_EQ(r.state, "error");
  EXPECT_EQ(r.error.rfind("Не удалось запустить распознавание: ", 0), 0u) << r.error;
}
