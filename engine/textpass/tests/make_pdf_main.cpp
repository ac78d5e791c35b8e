// Runs make_searchable_pdf once through textpass's entry table, loaded by
// name as the worker loads it, for tests that need a fresh process (the page
// pool is sized by the environment when pagemind loads):
//   make_pdf <in> <out> [lang] [omit,...]
// Prints one "progress <done> <total>" line per progress call and one
// "page <n> <bytes>" line per page Tesseract made.
#include <cstdio>
#include <exception>
#include <sstream>

#include "orvanta/layout/library_loader.hpp"
#include "orvanta/textpass/textpass.hpp"

int main(int argc, char** argv) {
  using namespace orvanta::textpass;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <in> <out> [lang] [omit,...]\n", argv[0]);
    return 2;
  }
  try {
    const auto& api = orvanta::load_api<TextpassApi>("textpass");
    api.configure_tesseract(std::nullopt);
    TesseractPdfOptions o;
    if (argc > 3) o.lang = argv[3];
    if (argc > 4) {
      PageSet omit;
      std::istringstream in(argv[4]);
      std::string item;
      while (std::getline(in, item, ',')) omit.insert(std::stoi(item));
      o.omit = omit;
    }
    o.progress = [](int done, int total) { std::printf("progress %d %d\n", done, total); };
    o.on_page = [](int page, const Bytes& pdf) { std::printf("page %d %zu\n", page, pdf.size()); };
    api.make_searchable_pdf(argv[1], argv[2], o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ERR %s\n", e.what());
    return 1;
  }
  return 0;
}
