// Runs make_searchable_pdf once, for tests that need the page pool sized by
// the environment of a fresh process: make_pdf <in> <out> [lang] [omit,...].
// Prints one "progress <done> <total>" line per progress call.
#include <cstdio>
#include <exception>
#include <sstream>

#include "orvanta/textpass/textpass.hpp"

int main(int argc, char** argv) {
  using namespace orvanta::textpass;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <in> <out> [lang] [omit,...]\n", argv[0]);
    return 2;
  }
  try {
    configure_tesseract();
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
    make_searchable_pdf(argv[1], argv[2], o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ERR %s\n", e.what());
    return 1;
  }
  return 0;
}
