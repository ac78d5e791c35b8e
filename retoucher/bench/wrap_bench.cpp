// How long breaking a block's text into lines takes on the GUI thread, with
// inkpatch's real fonts: the editor's break against the plain character by
// character break, for texts of 4000 characters with and without spaces, in
// a narrow and a wide frame. Each figure is the best of several runs, in ms.
//
//   editor_wrap_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "greedy_wrap.hpp"
#include "inkpatch_binding.hpp"
#include "model/payload.hpp"
#include "orvanta/layout/text.hpp"

using namespace orvanta::retoucher;

namespace {

using Clock = std::chrono::steady_clock;

template <class Fn>
double best_ms(int runs, Fn fn) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  try {
    const auto& pe = _inkpatch();
    // The block's font as the payload builder picks it for 40 px of ink.
    const auto [probe, px, step] = _wrap_block_text(pe, "x", "Строка", 100000, 40, false, false, "serif");
    (void)probe;
    (void)step;
    const auto font = pe.font(false, false, px, "serif");
    if (px <= 0 || !font) {
      std::fprintf(stderr, "no font\n");
      return 1;
    }
    const auto advance = [&](std::u32string_view s) {
      return pe.text_advance(*font, orvanta::text::to_utf8(std::u32string(s)));
    };
    std::u32string prose;
    while (prose.size() < 4000) prose += U"Поставщик обязуется передать покупателю товар в срок ";
    prose.resize(4000);
    struct Case {
      const char* name;
      std::u32string text;
      int fw_px;
    };
    const Case cases[] = {{"4000 without spaces, frame 600 px", std::u32string(4000, U'ж'), 600},
                          {"4000 without spaces, frame 2400 px", std::u32string(4000, U'ж'), 2400},
                          {"4000 of words, frame 600 px", prose, 600},
                          {"4000 of words, frame 2400 px", prose, 2400}};
    std::printf("font %d px\n\n| text | editor's break, ms | character by character, ms | same lines |\n"
                "|---|---:|---:|---|\n", px);
    for (const Case& c : cases) {
      std::u32string fast, plain;
      const double t_fast = best_ms(5, [&] { fast = _break_block_lines(c.text, c.fw_px, advance); });
      const double t_plain = best_ms(1, [&] { plain = editor_test::greedy_wrap(c.text, c.fw_px, advance); });
      std::printf("| %s | %.2f | %.1f | %s |\n", c.name, t_fast, t_plain, fast == plain ? "yes" : "NO");
    }
    // The whole road of a payload, sizing and font lookup included.
    const std::string nospace = orvanta::text::to_utf8(std::u32string(4000, U'ж'));
    const double t_wrap =
        best_ms(5, [&] { _wrap_block_text(pe, nospace, "Строка", 600, 40, false, false, "serif"); });
    std::printf("\n_wrap_block_text, 4000 without spaces, 600 px: %.2f ms\n", t_wrap);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
