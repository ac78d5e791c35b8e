// A tall unsure scrap read off a smudge between lines of text is no line; a
// big initial, a short sure word and a scrap standing clear stay.
#include <gtest/gtest.h>

#include <vector>

#include "lines/specks.hpp"

namespace orvanta::pagemind {
namespace {

TEST(Specks, ATallUnsureScrapAmongLinesIsASpeck) {
  // Two lines of a form's header block, 24 px tall, 43 px apart.
  const TessLine status{{264, 313, 385, 337}, "Статус: 1", 96, 24, 0, 24};
  const TessLine next{{262, 380, 510, 409}, "1 - счет-фактура и", 97, 24, 1, 24};
  struct Case {
    const char* name;
    TessLine line;
    bool speck;
  };
  for (const Case& c : {
           Case{"smudge between the lines", {{310, 313, 354, 380}, "se", 39, 67, 2, 67}, true},
           Case{"sure reading", {{310, 313, 354, 380}, "se", 85, 67, 2, 67}, false},
           Case{"line-high word", {{310, 340, 354, 372}, "se", 39, 32, 2, 32}, false},
           Case{"a longer reading", {{310, 313, 454, 380}, "seven", 39, 67, 2, 67}, false},
           Case{"big initial beside its lines", {{190, 313, 250, 400}, "В", 40, 87, 2, 87}, false},
       }) {
    SCOPED_TRACE(c.name);
    const std::vector<TessLine> lines{status, next, c.line};
    EXPECT_EQ(_speck_line(lines[2], lines, 24), c.speck);
    EXPECT_FALSE(_speck_line(lines[0], lines, 24));
  }
}

}  // namespace
}  // namespace orvanta::pagemind
