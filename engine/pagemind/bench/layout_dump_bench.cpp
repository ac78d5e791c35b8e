// Prints what recognition made of a file: every page's elements in reading
// order, a table's rows cell by cell, with the Tesseract runs and CPU spent.
//
//   pagemind_layout_dump_bench <file> [lang] [engine]
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "driver/recognize_layout.hpp"

using namespace orvanta;

namespace {
// Processor time of all threads of this process, not elapsed time.
double cpu_self() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
// User plus system time, counting only children that have ended and been waited for, so it has to
// be read after recognition is over.
double cpu_children() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}
// Keeps a text of several lines on one output line, so that an element or cell cannot break the
// dump's layout. It works on its own copy.
std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\n') c = '/';
  return s;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file> [lang] [engine]\n", argv[0]);
    return 2;
  }
  pagemind::RecognizeOptions o;
  o.lang = argc > 2 ? argv[2] : "rus+eng";
  o.engine = argc > 3 ? argv[3] : "tesseract";
  const auto pages = pagemind::recognize_layout(argv[1], o);
  for (const LayoutPage& p : pages) {
    std::printf("=== page %d  %dx%d  flow=%d skew=%.2f\n", p.page_number, p.width_px, p.height_px, int(p.flow),
                p.skew_deg);
    // element_as gives a value that tests false for another type, so the branches try the kinds in
    // turn; an element matching none of them prints nothing.
    for (const Element& e : p.elements) {
      if (auto para = element_as<Paragraph>(e)) {
        std::printf("P [%d,%d,%d,%d] %.1fpt: %s\n", int(para->left), int(para->top), int(para->right),
                    int(para->bottom), para->font_pt, one_line(para->text).c_str());
      } else if (auto t = element_as<Table>(e)) {
        std::printf("T %zux%zu%s\n", t->n_rows(), t->n_cols(), t->borderless ? " borderless" : "");
        for (const auto& row : t->rows) {
          std::string line = "  |";
          for (const auto& c : row) line += " " + one_line(c) + " |";
          std::printf("%s\n", line.c_str());
        }
      } else if (auto f = element_as<FormTable>(e)) {
        std::printf("F %zux%zu\n", f->nrow(), f->ncol());
        // Each cell is printed with its first and last row, then its first and last column, which
        // makes merged cells visible.
        for (const auto& c : f->cells)
          std::printf("  [%d-%d,%d-%d] %s\n", c.r0, c.r1, c.c0, c.c1, one_line(c.text).c_str());
      } else if (auto pic = element_as<Picture>(e)) {
        std::printf("I [%d,%d] %dx%d\n", int(pic->left), int(pic->top), pic->width_px(), pic->height_px());
      }
    }
  }
  // Read last, so both figures cover the whole run, including the printing above. Children working
  // in parallel can add up to more than the elapsed time.
  std::printf("cpu self %.2f s  children %.2f s\n", cpu_self(), cpu_children());
  return 0;
}
