// Temporary names of the `inkpatch` program's outputs: every run writes under
// a name of its own beside the target, so runs for the same page never write
// into each other's file, and a name left or planted there is never opened.
#include <gtest/gtest.h>

#include <thread>

#include "fixtures.hpp"

using namespace fixtures;

namespace {

struct Doc {
  TempDir tmp;
  fs::path pdf, spec;
  Doc() : pdf(tmp.path / "doc.pdf"), spec(tmp.path / "e.json") {
    write_text(pdf, make_text_pdf({{"Alpha page"}, {"Beta page"}, {"Gamma page"}}));
    write_text(spec, R"({"pages": {"1": {"rot": 0, "edits": [{"x": 0.1, "y": 0.05, "w": 0.3, "h": 0.03, "text": ""}]}}})");
  }
};

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(TempNames, NamesLeftBesideTheTargetAreNeverOpened) {
  Doc doc;
  const fs::path out = doc.tmp.path / "out";
  fs::create_directories(out);
  const fs::path victim = doc.tmp.path / "victim.txt";
  write_text(victim, "keep me");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> targets;
  };
  const std::vector<Case> cases = {
      {"preview", {"preview", doc.pdf.string(), out.string(), "0", "800"}, {"p0.jpg"}},
      {"boxes", {"boxes", doc.pdf.string(), out.string(), "1", "800", "eng"}, {"p1.jpg", "p1.json"}},
      {"render", {"render", doc.pdf.string(), doc.spec.string(), "1", (out / "r.jpg").string(), "800"}, {"r.jpg"}},
      {"apply", {"apply", doc.pdf.string(), doc.spec.string(), (out / "new.pdf").string()}, {"new.pdf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A link to another file and a folder under the name a run used to take.
    for (size_t k = 0; k < c.targets.size(); ++k) {
      const fs::path planted = out / (c.targets[k] + ".tmp");
      if (k == 0) fs::create_symlink(victim, planted);
      else fs::create_directory(planted);
    }
    const RunResult r = inkpatch(c.args, {{"ORVANTA_OSD_MIN_CONF", "0"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("OK ", 0), 0u) << r.out;
    EXPECT_EQ(read_text(victim), "keep me");
    for (const auto& t : c.targets) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / t))) << t;
      EXPECT_GT(fs::file_size(out / t), 100u) << t;
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out / (c.targets[0] + ".tmp"))));
  }
  EXPECT_EQ(_page_count(out / "new.pdf"), 3);
}

TEST(TempNames, RunsForTheSamePageAtOnce) {
  Doc doc;
  const fs::path out = doc.tmp.path / "out";
  const int runs = 6;
  std::vector<RunResult> apply(runs), boxes(runs);
  std::vector<std::thread> threads;
  for (int i = 0; i < runs; ++i) {
    threads.emplace_back([&, i] {
      apply[size_t(i)] = inkpatch({"apply", doc.pdf.string(), doc.spec.string(), (out / "new.pdf").string()});
    });
    threads.emplace_back([&, i] {
      boxes[size_t(i)] = inkpatch({"boxes", doc.pdf.string(), out.string(), "0", "800", "eng"},
                                  {{"ORVANTA_OSD_MIN_CONF", "0"}});
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < runs; ++i) {
    EXPECT_EQ(apply[size_t(i)].out, "OK 3 1\n") << apply[size_t(i)].err;
    EXPECT_EQ(boxes[size_t(i)].out, "OK 1\n") << boxes[size_t(i)].err;
  }
  // One whole file per target, nothing left beside them.
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"new.pdf", "p0.jpg", "p0.json"}));
  EXPECT_EQ(_page_count(out / "new.pdf"), 3);
  EXPECT_EQ(Json::parse(read_text(out / "p0.json"))["boxes"][0]["text"], "Alpha page");
  EXPECT_FALSE(cv::imread((out / "p0.jpg").string()).empty());
}
