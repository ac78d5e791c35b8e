// New text on phone photos of the scan-like corpus, measured: every desk scan
// of the corpus photographed in each look, up to four words per page retyped,
// and the new word's x-height and baseline set against its neighbours' on the
// straight page. Prints one row per word and a summary per look.
//
//   inkpatch_photo_bench [page ...]
#include <cstdio>
#include <map>

#include "photo_page.hpp"

// Rows are printed as words are measured, while totals gather per look for the closing table. An
// exception ends the run with status 1 before that table appears.
int main(int argc, char** argv) {
  try {
    std::vector<std::string> only(argv + 1, argv + argc);
    const auto pages = photo_page::corpus_scans();
    std::printf("| page | look | word → new | markup pt | x-height of neighbours, px | new, px | new / neighbours | "
                "baseline below neighbours', px | paper step, levels | ink darkest, new / neighbours | "
                "ink median, new / neighbours | taken for bold |\n"
                "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    struct Sum {
      int words = 0, within = 0, on_base = 0, unread = 0, bold = 0;
      double worst = 0, worst_base = 0, worst_paper = 0;
      double dark_step = 0, median_step = 0, worst_dark = 0;  // new less neighbours, levels
    };
    // Keyed by look name, so the totals run across pages and the summary comes out in name order.
    std::map<std::string, Sum> sums;
    for (const auto& page : pages) {
      // With no arguments every page is measured; otherwise names must match exactly.
      if (!only.empty() && std::find(only.begin(), only.end(), page.name) == only.end()) continue;
      // Chosen once per page, so each look is tried on the same words and the looks can be
      // compared.
      const auto lines = photo_page::candidates(page, 4);
      for (const auto& look : photo_page::looks()) {
        const photo_page::Photo ph = photo_page::photograph(page, look);
        Sum& s = sums[look.name];
        for (const auto& [li, wi] : lines) {
          const auto r = photo_page::retype(page, ph, li, wi, look.name);
          // A word that could not be measured counts only as unread and stays out of the means and
          // worst values. Its row keeps all twelve columns, with the reason in the fifth.
          if (!r.ok) {
            ++s.unread;
            std::printf("| %s | %s | %s → %s | | %s | | | | | | | |\n", page.name.c_str(), look.name, r.word.c_str(),
                        r.with.c_str(), r.why.c_str());
            continue;
          }
          const double ratio = r.fresh_x / r.neighbours_x;
          ++s.words;
          // Neighbours at 20.0 px and a new word at 18.6 give a ratio of 0.93: a miss of 0.07,
          // outside the 5 % band and shown as 7.0 % if it is the worst.
          s.within += std::abs(ratio - 1) <= 0.05;
          s.on_base += std::abs(r.baseline_off) <= 2.0;
          s.worst = std::max(s.worst, std::abs(ratio - 1));
          s.worst_base = std::max(s.worst_base, std::abs(r.baseline_off));
          s.bold += r.markup_bold;
          s.worst_paper = std::max(s.worst_paper, std::abs(r.paper_step));
          // The sums keep their sign, so darker and lighter words cancel out: +10 and -10 average
          // to 0, while worst_dark still records 10.
          s.dark_step += r.new_darkest - r.neighbours_darkest;
          s.median_step += r.new_median - r.neighbours_median;
          s.worst_dark = std::max(s.worst_dark, std::abs(r.new_darkest - r.neighbours_darkest));
          std::printf("| %s | %s | %s → %s | %.1f | %.1f | %.1f | %.3f | %+.1f | %+.0f | %.0f / %.0f | %.0f / %.0f | %s |\n",
                      page.name.c_str(), look.name, r.word.c_str(), r.with.c_str(), r.markup_pt, r.neighbours_x,
                      r.fresh_x, ratio, r.baseline_off, r.paper_step, r.new_darkest, r.neighbours_darkest,
                      r.new_median, r.neighbours_median, r.markup_bold ? "yes" : "");
          // Shows each finished row at once, even when the output goes to a file or pipe.
          std::fflush(stdout);
        }
      }
    }
    std::printf("\n| look | words | x-height within 5 %% | baseline within 2 px | worst x-height miss | "
                "worst baseline miss, px | worst paper step, levels | ink darkest, new less neighbours: mean / worst | "
                "ink median, new less neighbours: mean | lines or neighbours not read | regular lines taken for bold |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    // A look with no measured words has a zero count, so its means are printed as 0.0 instead of
    // being divided.
    for (const auto& [name, s] : sums)
      std::printf("| %s | %d | %d | %d | %.1f %% | %.1f | %.0f | %+.1f / %.0f | %+.1f | %d | %d |\n", name.c_str(),
                  s.words, s.within, s.on_base, 100 * s.worst, s.worst_base, s.worst_paper,
                  s.words ? s.dark_step / s.words : 0.0, s.worst_dark, s.words ? s.median_step / s.words : 0.0,
                  s.unread, s.bold);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
