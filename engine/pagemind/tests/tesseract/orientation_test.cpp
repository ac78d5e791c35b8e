#include <gtest/gtest.h>

#include <cstdlib>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../support/env_guard.hpp"
#include "orvanta/layout/constants.hpp"
#include "render_text.hpp"
#include "support.hpp"
#include "tesseract/orientation.hpp"

namespace orvanta::pagemind {
namespace {

using testing::TesseractCmdGuard;
using testing::write_script;

// Black horizontal bars like lines of text on a white page.
cv::Mat barred_page(int w, int h) {
  cv::Mat m(h, w, CV_8UC3, cv::Scalar(255, 255, 255));
  for (int y = 40; y + 12 < h - 30; y += 30) {
    int x = 30;
    while (x < w - 60) {  // "words" of varying width
      const int len = 20 + (x * 7 + y) % 50;
      // The loop lets x reach at most w - 61, so w - 40 - x is at least 21 and the clipped bar
      // never has a zero or negative width. Lengths run from 20 to 69: at y = 40, x = 30 the sum
      // 210 + 40 is a multiple of 50 and gives 20, and the next bar starts at x = 62 and is 44
      // long.
      cv::rectangle(m, cv::Rect(x, y, std::min(len, w - 40 - x), 12), cv::Scalar(0, 0, 0), cv::FILLED);
      x += len + 12;
    }
  }
  return m;
}

// The measure is the sum of squared steps between neighbouring entries over the total of the
// entries, so a flat profile or one with fewer than two entries gives 0. For 3, 0, 3, 0 the three
// steps give 9 + 9 + 9 = 27 over a total of 6.
TEST(TessOrientation, ProfileSharpness) {
  EXPECT_EQ(sharp({}), 0.0);
  EXPECT_EQ(sharp({5}), 0.0);
  EXPECT_EQ(sharp({1, 1, 1}), 0.0);
  EXPECT_DOUBLE_EQ(sharp({0, 2, 0}), 4.0);      // (4 + 4) / 2
  EXPECT_DOUBLE_EQ(sharp({0, 0.5}), 0.25);      // total below 1 counts as 1
  EXPECT_DOUBLE_EQ(sharp({3, 0, 3, 0}), 27.0 / 6.0);
}

TEST(TessOrientation, InkProfileRatio) {
  const cv::Mat page = barred_page(700, 900);
  const auto upright = _orientation_ratio(page);
  ASSERT_TRUE(upright);
  EXPECT_GE(*upright, GATE_RATIO_H);
  cv::Mat turned, flipped, grey, rgba;
  cv::rotate(page, turned, cv::ROTATE_90_CLOCKWISE);
  cv::rotate(page, flipped, cv::ROTATE_180);
  ASSERT_TRUE(_orientation_ratio(turned));
  EXPECT_LT(*_orientation_ratio(turned), 1.0);
  // Upside down only reverses both profiles: the very same ratio below 1000 px.
  EXPECT_EQ(_orientation_ratio(flipped), upright);
  // The page holds only pure black and white, so the grey conversion loses nothing and the ratios
  // can be compared exactly.
  cv::cvtColor(page, grey, cv::COLOR_RGB2GRAY);
  cv::cvtColor(page, rgba, cv::COLOR_RGB2RGBA);
  EXPECT_EQ(_orientation_ratio(grey), upright);
  EXPECT_EQ(_orientation_ratio(rgba), upright);
  // Large pages are measured on a reduced copy and still decide.
  const auto big = _orientation_ratio(barred_page(2400, 3300));
  ASSERT_TRUE(big);
  EXPECT_GE(*big, GATE_RATIO_H);

  // No usable measure: blank, almost blank, one pixel wide, no picture.
  cv::Mat blank(500, 400, CV_8UC3, cv::Scalar(255, 255, 255));
  EXPECT_FALSE(_orientation_ratio(blank));
  cv::Mat speck = blank.clone();
  speck(cv::Rect(10, 10, 10, 4)).setTo(cv::Scalar(0, 0, 0));  // 40 of 200000 pixels
  EXPECT_FALSE(_orientation_ratio(speck));
  // One pixel of width leaves a column profile of a single entry, which has no steps to measure,
  // however much ink there is.
  cv::Mat thin(500, 1, CV_8UC3, cv::Scalar(255, 255, 255));
  thin.rowRange(100, 200).setTo(cv::Scalar(0, 0, 0));
  EXPECT_FALSE(_orientation_ratio(thin));
  EXPECT_FALSE(_orientation_ratio(cv::Mat()));
}

// A probe with answers chosen by the test; counts on the input picture and on
// any other (turned) picture are told apart by the pixel buffer.
struct FakeProbe {
  std::optional<OsdReport> answer;  // absent: the run fails
  int before = 0, after = 0;
  int osd_calls = 0, count_calls = 0;
  // Must be the data pointer of the very page under test; a copy of that page would be counted as
  // a turned one.
  const uchar* input = nullptr;

  // Both callbacks capture this, so the fake must outlive the probe it hands out, and its counters
  // can be read after the call.
  OrientationProbe probe() {
    return {[this](const cv::Mat&) {
              ++osd_calls;
              if (!answer) throw TesseractError("no answer");
              return *answer;
            },
            [this](const cv::Mat& m) {
              ++count_calls;
              return m.data == input ? before : after;
            }};
  }
};

using ::orvanta::pagemind::testing::EnvGuard;

TEST(TessOrientation, OsdAnswersAndVerification) {
  struct Case {
    const char* name;
    std::optional<OsdReport> answer;
    int before, after;
    const char* noverify;
    int angle;
    int counts;
  };
  // Read against the floor of 2.0 passed below. An answer at or above it needs 12 words on the
  // turned page and costs one count. A weaker one costs two counts and needs both 12 words and
  // twice the count before: 10 to 15 fails since 20 are needed, while 6 to 12 just passes. Zero
  // confidence, a zero angle or an odd angle ends the matter before any count. With verification
  // off an unsure answer is dropped uncounted, but a confident one still has to show its 12 words.
  const std::vector<Case> cases = {
      {"upright answer", OsdReport{0, 20.0}, 0, 0, nullptr, 0, 0},
      {"confident at the floor", OsdReport{90, 2.0}, 0, 12, nullptr, 90, 1},
      {"confident 180", OsdReport{180, 9.0}, 0, 40, nullptr, 180, 1},
      // A photo without text: a confident answer is not acted on.
      {"confident, too little text to judge", OsdReport{180, 9.0}, 0, 11, nullptr, 0, 1},
      {"unsure, clearly better", OsdReport{270, 1.2}, 10, 40, nullptr, 270, 2},
      {"unsure, not twice as good", OsdReport{270, 1.2}, 10, 15, nullptr, 0, 2},
      {"unsure, 12-word floor met", OsdReport{270, 1.2}, 0, 12, nullptr, 270, 2},
      {"unsure, 12-word floor missed", OsdReport{270, 1.2}, 0, 11, nullptr, 0, 2},
      {"unsure, exactly both bars", OsdReport{90, 1.0}, 6, 12, nullptr, 90, 2},
      {"no confidence", OsdReport{180, 0.0}, 0, 50, nullptr, 0, 0},
      {"not a quarter turn", OsdReport{45, 30.0}, 0, 50, nullptr, 0, 0},
      {"run fails", std::nullopt, 0, 50, nullptr, 0, 0},
      {"verification off", OsdReport{270, 1.2}, 10, 40, "1", 0, 0},
      {"verification off, confident", OsdReport{90, 5.0}, 0, 40, "1", 90, 1},
      {"empty switch keeps verification", OsdReport{270, 1.2}, 10, 40, "", 270, 2},
  };
  cv::Mat page(30, 20, CV_8UC3, cv::Scalar(255, 255, 255));
  // One marked corner makes the turns distinguishable: on a plain white page a half turn would
  // change nothing, and 90 and 270 would give equal pictures of the same size.
  page.at<cv::Vec3b>(0, 0) = {1, 2, 3};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvGuard env("ORVANTA_NOROTVERIFY", c.noverify);
    FakeProbe fake{c.answer, c.before, c.after, 0, 0, page.data};
    const auto [im, angle] = auto_orient_ex_with(page, 2.0, fake.probe());
    EXPECT_EQ(angle, c.angle);
    EXPECT_EQ(fake.osd_calls, 1);
    EXPECT_EQ(fake.count_calls, c.counts);
    if (angle == 0) {
      EXPECT_EQ(im.data, page.data);
    } else {
      cv::Mat expect;
      cv::rotate(page, expect,
                 angle == 90 ? cv::ROTATE_90_CLOCKWISE
                             : angle == 180 ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE);
      // The sizes must match before the norm is taken, since cv::norm rejects arrays of different
      // sizes.
      ASSERT_EQ(im.size(), expect.size());
      EXPECT_EQ(cv::norm(im, expect, cv::NORM_INF), 0.0);
    }
  }
  // Orientation detection switched off: no run at all.
  FakeProbe fake{OsdReport{90, 50.0}, 0, 0, 0, 0, page.data};
  EXPECT_EQ(auto_orient_ex_with(page, 0.0, fake.probe()).second, 0);
  EXPECT_EQ(fake.osd_calls, 0);
}

TEST(TessOrientation, GateDecisions) {
  const cv::Mat lines = barred_page(700, 900);
  cv::Mat turned;
  cv::rotate(lines, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
  const cv::Mat blank(400, 300, CV_8UC3, cv::Scalar(255, 255, 255));
  struct Case {
    const char* name;
    cv::Mat image;
    OrientationSettings settings;
    bool pending;
    int osd_calls;
    int angle;
  };
  // The fake always offers 90 at confidence 10 with 40 words after the turn, so an angle of 0
  // means that it was never asked. Pending means the gate saw horizontal lines and put the
  // decision off without a run. A blank page gives no ratio and therefore goes on to the
  // orientation run, as turned lines do.
  const std::vector<Case> cases = {
      {"horizontal lines", lines, {true, 2.0}, true, 0, 0},
      {"turned lines", turned, {true, 2.0}, false, 1, 90},
      {"blank page", blank, {true, 2.0}, false, 1, 90},
      {"gate off", lines, {false, 2.0}, false, 1, 90},
      {"detection off", turned, {true, 0.0}, false, 0, 0},
      {"detection off, gate off", turned, {false, -1.0}, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProbe fake{OsdReport{90, 10.0}, 0, 40, 0, 0, c.image.data};
    const GatedOrientation g = auto_orient_gated_with(c.image, c.settings, fake.probe());
    EXPECT_EQ(g.pending, c.pending);
    EXPECT_EQ(g.angle, c.angle);
    EXPECT_EQ(fake.osd_calls, c.osd_calls);
    if (g.angle == 0) {
      EXPECT_EQ(g.image.data, c.image.data);
    }
  }
}

TEST(TessOrientation, ReadingCopiesHandedToTesseract) {
  docbase::TempDir dir;
  const auto copy = dir.path() / "seen.tif";
  // The script keeps a copy of the picture it is given, overwriting the last one. An orientation
  // call gets a bare zero turn; other calls get three words, of which "слово" misses the bar of 60
  // by 0.1 and "--" does not count despite its 99.
  const auto prog = write_script(
      dir.path(), "fake",
      "cp \"$1\" '" + copy.string() + "'\ncase \"$*\" in *osd*) echo 'Rotate: 0'; exit 0;; esac\n"
      "printf 'level\\tpage_num\\tblock_num\\tpar_num\\tline_num\\tword_num\\tleft\\ttop\\twidth\\t"
      "height\\tconf\\ttext\\n5\\t1\\t1\\t1\\t1\\t1\\t0\\t0\\t9\\t9\\t60\\tаб\\n"
      "5\\t1\\t1\\t1\\t1\\t2\\t0\\t0\\t9\\t9\\t59.9\\tслово\\n5\\t1\\t1\\t1\\t1\\t3\\t0\\t0\\t9\\t9\\t99\\t--\\n'");
  TesseractCmdGuard guard(prog.string());
  struct Case {
    cv::Mat image;
    cv::Size seen;
  };
  // cv::Mat takes rows first and cv::Size takes width first. The 3000 by 2000 page is reduced to a
  // long side of 1400, its height becoming 2000 * 1400 / 3000 = 933; the 1200 by 900 page is
  // already small enough and keeps its size.
  const std::vector<Case> cases = {
      {cv::Mat(2000, 3000, CV_8UC1, cv::Scalar(255)), cv::Size(1400, 933)},
      {cv::Mat(900, 1200, CV_8UC4, cv::Scalar(255, 255, 255, 255)), cv::Size(1200, 900)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_confident_words(c.image), 1);  // only "аб" at 60 counts
    const cv::Mat seen = cv::imread(copy.string(), cv::IMREAD_UNCHANGED);
    // The RGB copy of a white page is grey in all three channels, so the
    // file holds it as one channel with the same values.
    EXPECT_EQ(seen.size(), c.seen);
    EXPECT_EQ(seen.channels(), 1);
    EXPECT_EQ(cv::countNonZero(seen != 255), 0);
    // The orientation run reads the copy at full size.
    EXPECT_EQ(_auto_orient_ex(c.image).second, 0);
    // The zero turn calls for no word count, so the file still holds the picture of the
    // orientation run.
    const cv::Mat osd_seen = cv::imread(copy.string(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(osd_seen.size(), c.image.size());
    EXPECT_EQ(osd_seen.channels(), 1);
    EXPECT_EQ(cv::countNonZero(osd_seen != 255), 0);
  }
}

// A rendered Russian page at every quarter turn, through the real program.
class RenderedPage : public ::testing::Test {
 protected:
  static cv::Mat upright() {
    const auto& src = testing::russian_lines();
    testing::TextCanvas canvas(1000, 1240);
    for (int i = 0; i < 20; ++i) canvas.draw(src[static_cast<size_t>(i)], 60, 80 + 56 * i, 30);
    // The clone keeps its own pixels once the local canvas is gone.
    return canvas.image().clone();
  }
  static cv::Mat turned(const cv::Mat& m, int clockwise) { return rotate_clockwise(m, clockwise); }
  static bool same(const cv::Mat& a, const cv::Mat& b) {
    // Size and type are tested first because cv::norm needs them equal.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
  }
};

// The ratio is the same for a page and its half turn, so the gate cannot tell them apart and must
// leave both undecided and untouched.
TEST_F(RenderedPage, GateLeavesUprightAndUpsideDownPending) {
  const cv::Mat page = upright();
  for (int rot : {0, 180}) {
    const cv::Mat in = turned(page, rot);
    const GatedOrientation g = auto_orient_gated_with(in, {true, 2.0}, tesseract_probe());
    EXPECT_TRUE(g.pending) << rot;
    EXPECT_EQ(g.angle, 0) << rot;
    EXPECT_EQ(g.image.data, in.data) << rot;
  }
}

TEST_F(RenderedPage, SidewaysPagesComeBackUpright) {
  const cv::Mat page = upright();
  for (int rot : {90, 270}) {
    const GatedOrientation g = _auto_orient_gated(turned(page, rot));
    EXPECT_FALSE(g.pending) << rot;
    // The angle reported is the clockwise correction, not the turn the page arrived with: a page
    // turned by 90 needs 270 more. Quarter turns only move pixels, so the result can be compared
    // exactly.
    EXPECT_EQ(g.angle, 360 - rot) << rot;
    EXPECT_TRUE(same(g.image, page)) << rot;
  }
}

// Without the gate the orientation run is made at once, so a half turn is found and undone here
// instead of being left pending.
TEST_F(RenderedPage, OsdTurnsUpsideDownPage) {
  const cv::Mat page = upright();
  const auto [im, angle] = _auto_orient_ex(turned(page, 180));
  EXPECT_EQ(angle, 180);
  EXPECT_TRUE(same(im, page));
  const auto [same_im, zero] = _auto_orient_ex(page);
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(same_im.data, page.data);
  EXPECT_TRUE(same(_auto_orient(turned(page, 90)), page));
}

TEST_F(RenderedPage, ConfidentWordsPreferTheUprightPage) {
  const cv::Mat page = upright();
  const int up = _confident_words(page);
  const int down = _confident_words(turned(page, 180));
  EXPECT_GE(up, 100);  // 20 lines of about seven words
  // Taking at least 1 for the upside-down count keeps the bar above zero when no word is read
  // there.
  EXPECT_GE(up, ROT_VERIFY_GAIN * std::max(down, 1));
}

}  // namespace
}  // namespace orvanta::pagemind
