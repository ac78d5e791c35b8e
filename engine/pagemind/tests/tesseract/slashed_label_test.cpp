// The label "ИНН/КПП" read with its slash as a letter gets its slash back
// where the ink shows one; a word printed so keeps its reading.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "render_text.hpp"
#include "tesseract/slashed_label.hpp"

namespace orvanta::pagemind {
namespace {

TEST(SlashedLabel, TheSlashReadAsALetterComesBackWhereTheInkShowsNoStemsOfIt) {
  struct Case {
    const char* printed;
    const char* read;
    const char* font;
    const char* settled;
  } cases[] = {
      {"ИНН/КПП", "ИННИКПП", testing::SANS_FONT, "ИНН/КПП"},
      {"ИНН/КПП", "ИННIКПП", testing::SANS_FONT, "ИНН/КПП"},
      {"ИНН/КПП", "ИННИКПП", testing::SERIF_FONT, "ИНН/КПП"},
      {"ИННИКПП", "ИННИКПП", testing::SANS_FONT, "ИННИКПП"},  // printed so: its ink has the И's stems
      {"ИННПКПП", "ИННИКПП", testing::SANS_FONT, "ИННИКПП"},
      {"ИНН/КПП", "ИНН/КПП", testing::SANS_FONT, "ИНН/КПП"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printed) + " read " + c.read);
    // Type of a form's header (8 pt at 300 dpi), blurred as a photo blurs it.
    testing::TextCanvas canvas(900, 120, c.font);
    const int px = 33, baseline = 70, x = 40;
    canvas.draw(std::string(c.printed) + " продавца:", x, baseline, px);
    const int label_w = canvas.measure(c.printed, px), space_w = canvas.measure(" ", px);
    const int next_w = canvas.measure("продавца:", px);
    cv::Mat page;
    cv::GaussianBlur(canvas.image(), page, cv::Size(0, 0), 1.0);
    std::vector<TessWord> words{{{x, baseline - 30, x + label_w, baseline + 8}, c.read, 0.9, {1, 1, 0}},
                                {{x + label_w + space_w, baseline - 30, x + label_w + space_w + next_w, baseline + 8},
                                 "продавца:", 0.95, {1, 1, 0}}};
    std::vector<TessLine> lines{{{x, baseline - 30, x + label_w + space_w + next_w, baseline + 8},
                                 std::string(c.read) + " продавца:", 92, 38, 0, 38}};
    _mend_slashed_tax_label(lines, words, page);
    EXPECT_EQ(words[0].text, c.settled);
    EXPECT_EQ(lines[0].text, std::string(c.settled) + " продавца:");
  }
}

}  // namespace
}  // namespace orvanta::pagemind
