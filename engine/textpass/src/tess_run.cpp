#include "tess_run.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/helpers.hpp"

namespace orvanta::textpass {

namespace {

std::string tail(const std::string& s, size_t max_bytes = 600) {
  std::string t = s.size() > max_bytes ? s.substr(s.size() - max_bytes) : s;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  return t;
}

docbase::RunOptions run_options(const std::filesystem::path& cwd) {
  docbase::RunOptions options;
  options.cwd = cwd;
  options.timeout = TESSERACT_TIMEOUT;
  // Tesseract's OpenMP workers busy-wait: with several children (or other
  // work) on the machine they starve each other and a page takes many times
  // longer. One thread per child unless the environment says otherwise.
  if (!std::getenv("OMP_THREAD_LIMIT")) options.env.emplace_back("OMP_THREAD_LIMIT", "1");
  return options;
}

docbase::ProcessResult run(const std::vector<std::string>& argv, const docbase::RunOptions& options) {
  docbase::ProcessResult r;
  try {
    r = docbase::run_process(argv, options);
  } catch (const docbase::ProcessStartError& e) {
    throw TesseractError(std::string("Tesseract не запустился: ") + e.what());
  }
  if (r.timed_out) throw TesseractError("Tesseract не ответил за отведённое время");
  if (r.exit_code != 0) {
    std::string msg = "Tesseract завершился с кодом " + std::to_string(r.exit_code);
    const std::string err = tail(r.err);
    if (!err.empty()) msg += ": " + err;
    throw TesseractError(msg);
  }
  return r;
}

// The picture as page.png in the private folder: a fixed name, so nothing
// beside it can change what Tesseract reads.
std::filesystem::path write_picture(const cv::Mat& image, const docbase::TempDir& dir) {
  const std::vector<std::uint8_t> png = _pil_to_png_bytes(image);
  const auto input = dir.path() / "page.png";
  std::ofstream f(input, std::ios::binary);
  f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  f.close();
  if (!f) throw TesseractError("не удалось записать изображение страницы во временную папку");
  return input;
}

std::vector<std::string> page_args(const std::string& lang, int dpi) {
  std::vector<std::string> args = {"-l", lang};
  for (auto& a : tess_config_args(dpi)) args.push_back(std::move(a));
  return args;
}

}  // namespace

bool valid_tess_lang(std::string_view lang) {
  if (lang.empty()) return false;
  bool need_char = true;
  for (char c : lang) {
    if (c == '+') {
      if (need_char) return false;
      need_char = true;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
      need_char = false;
    } else {
      return false;
    }
  }
  return !need_char;
}

void check_tess_lang(std::string_view lang) {
  if (!valid_tess_lang(lang))
    throw std::invalid_argument("Недопустимый язык распознавания: «" + std::string(lang) + "»");
}

std::string run_tesseract_listing() {
  docbase::TempDir dir("orvanta-tess");
  return run({docbase::tesseract_cmd(), "--list-langs"}, run_options(dir.path())).out;
}

std::string tesseract_text(const cv::Mat& image, const std::string& lang, int dpi) {
  check_tess_lang(lang);
  docbase::TempDir dir("orvanta-tess");
  const auto input = write_picture(image, dir);
  std::vector<std::string> argv = {docbase::tesseract_cmd(), input.string(), "stdout"};
  for (auto& a : page_args(lang, dpi)) argv.push_back(std::move(a));
  return run(argv, run_options(dir.path())).out;
}

std::string tesseract_pdf(const cv::Mat& image, const std::string& lang, int dpi,
                          const std::function<void()>& poll) {
  check_tess_lang(lang);
  docbase::TempDir dir("orvanta-tess");
  const auto input = write_picture(image, dir);
  const auto base = dir.path() / "page";
  std::vector<std::string> argv = {docbase::tesseract_cmd(), input.string(), base.string()};
  for (auto& a : page_args(lang, dpi)) argv.push_back(std::move(a));
  argv.push_back("pdf");
  auto options = run_options(dir.path());
  options.poll = poll;
  run(argv, options);
  std::ifstream f(base.string() + ".pdf", std::ios::binary);
  if (!f) throw TesseractError("Tesseract не создал PDF страницы");
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.rfind("%PDF", 0) != 0) throw TesseractError("Tesseract создал неполный PDF страницы");
  return bytes;
}

}  // namespace orvanta::textpass
