// Seconds per page of recognize_layout on the six-page test document, for the
// "tesseract" and "hybrid" engines with 1 and 4 page slots, beside one plain
// `tesseract` run per page image. The page-slot count is fixed when the
// engine loads, so each measurement runs in a child of this program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/driver/test_document.hpp"
#include "driver/recognize_layout.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/neuroread/neuroread.hpp"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::pagemind::testing;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

int child(const std::string& engine, const std::string& pdf) {
  pagemind::RecognizeOptions o;
  o.engine = engine;
  const auto t0 = Clock::now();
  const auto pages = pagemind::recognize_layout(pdf, o);
  std::printf("%.2f\n", seconds_since(t0) / double(std::max<size_t>(pages.size(), 1)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], argv[3]);

  const fs::path dir = fs::temp_directory_path() / ("orvanta_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto doc = make_test_document();
  std::vector<cv::Mat> imgs;
  for (const auto& p : doc) imgs.push_back(p.image);
  const fs::path pdf = dir / "scan.pdf";
  write_bytes(pdf, scanned_pdf(imgs));

  // Plain Tesseract: one run per page image, as it comes.
  double plain = 0;
  for (size_t i = 0; i < imgs.size(); ++i) {
    const fs::path png = dir / ("p" + std::to_string(i) + ".png");
    write_picture(png, imgs[i]);
    const auto t0 = Clock::now();
    docbase::run_process({docbase::tesseract_cmd(), png.string(), "stdout", "-l", "rus", "--dpi", "300"});
    plain += seconds_since(t0);
  }
  std::printf("plain tesseract: %.2f s/page\n", plain / double(imgs.size()));

  const std::string self = fs::canonical("/proc/self/exe").string();
  for (const char* engine : {"tesseract", "hybrid"}) {
    if (std::string(engine) == "hybrid" && !neuroread::is_available()) {
      std::printf("hybrid: neural engine not available beside %s\n", self.c_str());
      continue;
    }
    for (const char* slots : {"1", "4"}) {
      docbase::RunOptions ro;
      ro.env = {{"ORVANTA_PAGE_SLOTS", slots}};
      const auto r = docbase::run_process({self, "--child", engine, pdf.string()}, ro);
      std::printf("%s, PAGE_SLOTS %s: %s s/page\n", engine, slots,
                  r.exit_code == 0 ? text::strip(r.out).c_str() : ("failed: " + r.err).c_str());
    }
  }
  fs::remove_all(dir);
  return 0;
}
