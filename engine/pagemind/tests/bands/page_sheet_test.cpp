// The sheet a flowing page is written on, taken from the page.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "../positioned/page_fixtures.hpp"
#include "bands/bands.hpp"
#include "docx/export_context.hpp"
#include "reflow/prepare_fonts.hpp"

namespace orvanta::pagemind {
namespace {

using sizetest::line;

// Text lines from `left` to `right`, 46 px tall (12-pt type at 300 dpi),
// every `step` px from `top` to `bottom`.
LayoutPage text_page(int w, int h, int left, int right, int top = 300, int bottom = 3000, int step = 66) {
  std::vector<Element> els;
  for (int y = top; y + 46 <= bottom; y += step) els.push_back(line("строка текста страницы", left, y, right, y + 46));
  auto p = sizetest::page_of(els, w, 300);
  p.height_px = h;
  return p;
}

PicturePtr testing_pic(int left, int top, int right, int bottom) {
  auto p = std::make_shared<Picture>();
  p->image = cv::Mat(bottom - top, right - left, CV_8UC3, cv::Scalar(30, 120, 200));
  p->left = left;
  p->top = top;
  p->dpi = 300;
  return p;
}

// A form's page: short lines, and the page's widest line, at `top`, reaching
// `right`.
LayoutPage with_long_line(LayoutPage p, int left, int right, int top) {
  p.elements.push_back(line("строка текста страницы во всю ширину листа", left, top, right, top + 46));
  return p;
}

// The page photographed within a surround: the sheet's outline in the picture.
LayoutPage on_sheet(LayoutPage p, BoxI sheet) {
  p.sheet = sheet;
  return p;
}

// The page's line pitch: the step from a line to the next one below it, the
// wider steps across a paragraph's space left out; as written on a scan of
// A4 at 300 dpi, in points.
TEST(PageSheet, TheLinePitchIsTheCommonStepBetweenLines) {
  auto page = text_page(2480, 3508, 236, 2244, 300, 1000, 66);
  for (auto& el : page.elements)
    if (auto p = element_as<Paragraph>(el); p && p->top > 600) p->top += 40, p->bottom += 40;
  const PageSheet s = _page_sheet(page);
  EXPECT_DOUBLE_EQ(s.line_pitch_px, 66);
  EXPECT_DOUBLE_EQ(s.line_pitch_pt(), 66 * s.text_scale * 72.0);
  // Too few lines to tell.
  EXPECT_EQ(_page_sheet(text_page(2480, 3508, 236, 2244, 300, 500, 66)).line_pitch_px, 0);
}

// A page of very large type (31-pt lines 130 px tall every 160 px, as a
// vector page drawn big) is written at a 12-pt body; its lines come as much
// closer together, or they stand three times their type's height apart.
TEST(PageSheet, TheLinePitchIsScaledWithTheTypeWrittenSmaller) {
  std::vector<Element> els;
  for (int k = 0; k < 4; ++k)
    els.push_back(line("строка текста крупного кегля", 240, 2300 + 160 * k, 2240, 2430 + 160 * k, 31));
  auto page = sizetest::page_of(els, 2480, 300);
  const double printed = _page_sheet(page).line_pitch_pt();
  ASSERT_GT(printed, 30);
  ExportContext ctx;
  _flow_prepare_fonts(ctx, page);
  ASSERT_DOUBLE_EQ(element_as<Paragraph>(page.elements[0])->font_pt, 12);
  EXPECT_NEAR(_page_sheet(page).line_pitch_pt(), printed * 12 / 31, 0.01);
  // A page written at its own sizes keeps its pitch.
  auto plain = text_page(2480, 3508, 236, 2244, 300, 1000, 66);
  const double own = _page_sheet(plain).line_pitch_pt();
  ExportContext ctx2;
  _flow_prepare_fonts(ctx2, plain);
  EXPECT_DOUBLE_EQ(_page_sheet(plain).line_pitch_pt(), own);
}

// A contract of short clauses has as many steps across a clause's space as
// between the lines of a clause: the pitch is the step within the clauses.
TEST(PageSheet, TheLinePitchLeavesParagraphSpacesOut) {
  std::vector<Element> els;
  for (int k = 0, y = 300; k < 8; ++k, y += 57 + 90) {
    els.push_back(line("1.1. Исполнитель обязуется оказать услуги по охране объекта", 236, y, 2244, y + 46));
    els.push_back(line("и сдать их результат Заказчику.", 236, y + 57, 1200, y + 57 + 46));
  }
  auto page = sizetest::page_of(els, 2480, 300);
  page.height_px = 3508;
  EXPECT_DOUBLE_EQ(_page_sheet(page).line_pitch_px, 57);
}

// The room between two paragraphs is what the page leaves between their
// lines' middles over what the lines take as written: the paragraphs' own
// pitch, or a large type's own height.
TEST(PageSheet, TheRoomBetweenParagraphsIsThePagesOverTheirLines) {
  const PageSheet s = _page_sheet(text_page(2480, 3508, 236, 2244));
  ASSERT_DOUBLE_EQ(s.line_pitch_px, 66);
  const double pitch = s.line_pitch_pt();
  auto lines = [](int top, int count, int step) {
    return ParagraphLines{{236, top, 2244, top + 46}, {236, top + (count - 1) * step, 1200, top + (count - 1) * step + 46},
                          count};
  };
  // A paragraph's own pitch; one of a single line, or of lines too far apart
  // to be one pitch, takes the page's.
  EXPECT_NEAR(s.pitch_pt(lines(300, 3, 57)), s.down_pt(57), 1e-9);
  EXPECT_DOUBLE_EQ(s.pitch_pt(lines(300, 1, 0)), pitch);
  EXPECT_DOUBLE_EQ(s.pitch_pt(lines(300, 3, 150)), pitch);
  struct Case {
    const char* name;
    ParagraphLines above;
    double above_pt;
    ParagraphLines below;
    double expected;
  };
  const Case cases[] = {
      {"a line's room more", lines(300, 2, 66), 12, lines(300 + 66 + 66 + 30, 2, 66), s.down_pt(30)},
      {"tighter lines above", lines(300, 2, 57), 11, lines(300 + 57 + 57 + 30, 2, 66),
       s.down_pt(57 + 30) - (s.down_pt(57) + pitch) / 2},
      {"a step of letters' boxes", lines(300, 2, 66), 12, lines(300 + 66 + 66 + 8, 2, 66), 0.0},
      {"lines closer than the pitch", lines(300, 2, 66), 12, lines(300 + 66 + 50, 2, 66), 0.0},
      {"a large head over the body", lines(300, 1, 0), 24, lines(300 + 150, 2, 66),
       s.down_pt(150) - (PageSheet::LINE_HEIGHT_EM * 24 + pitch) / 2},
  };
  for (const auto& c : cases) EXPECT_NEAR(s.space_pt(c.above, c.above_pt, c.below, 12), c.expected, 1e-9) << c.name;
  // A page of too few lines to tell its pitch (an invoice's title and two
  // parties over its goods) has no pitch, but its rooms are kept: each line
  // takes a line of its type, and the room between two parties a line apart
  // is written. A room of a line box's slack is still none, and neither
  // side's room is written under or over a table without the text's scale.
  const PageSheet few = _page_sheet(text_page(2480, 3508, 236, 2244, 300, 500, 66));
  ASSERT_GT(few.text_scale, 0);
  EXPECT_EQ(few.pitch_pt(lines(300, 3, 57)), 0.0);
  const double line12 = PageSheet::LINE_HEIGHT_EM * 12;
  EXPECT_NEAR(few.space_pt(lines(300, 1, 0), 12, lines(420, 1, 0), 12), few.down_pt(120) - line12, 1e-9);
  EXPECT_NEAR(few.space_pt(lines(300, 1, 0), 14, lines(420, 1, 0), 12),
              few.down_pt(120) - (PageSheet::LINE_HEIGHT_EM * 14 + line12) / 2, 1e-9);
  const double slack = (line12 / few.down_pt(1)) * 1.05;  // a line of type and a few pixels
  EXPECT_EQ(few.space_pt(lines(300, 1, 0), 12, lines(300 + static_cast<int>(slack), 1, 0), 12), 0.0);
  double owed = 0;
  EXPECT_NEAR(few.room_below_pt(250, lines(400, 1, 0), 12, 0, owed), few.down_pt(423 - 250) - line12 / 2, 1e-9);
  PageSheet unscaled = few;
  unscaled.text_scale = 0;
  EXPECT_EQ(unscaled.space_pt(lines(300, 1, 0), 12, lines(420, 1, 0), 12), 0.0);
  EXPECT_EQ(unscaled.room_below_pt(250, lines(400, 1, 0), 12, 0, owed), 0.0);
}

// Lines that stand closer on the page than the lines they are written in
// (a photo's bent line boxes, a line read in two pieces) push the text under
// them down: the rooms further down give up as much, so that the page's
// foot keeps its place. Box noise either way evens out, and no room is ever
// written larger than the page leaves it.
TEST(PageSheet, LinesCloserThanWrittenTakeTheirShortfallFromTheRoomsBelow) {
  const PageSheet s = _page_sheet(text_page(2480, 3508, 236, 2244));
  ASSERT_DOUBLE_EQ(s.line_pitch_px, 66);
  const double pitch = s.line_pitch_pt();
  ASSERT_GT(pitch, PageSheet::LINE_HEIGHT_EM * 12);
  auto para = [](int top) {
    Paragraph p;
    p.text = "строка";
    p.left = 236, p.top = top, p.right = 1200, p.bottom = top + 46;
    return p;
  };
  auto one_line = [](const Paragraph& p) {
    const BoxI b{p.left, p.top, p.right, p.bottom};
    return ParagraphLines{b, b, 1};
  };
  struct Case {
    const char* name;
    std::vector<int> steps;  // from each one-line paragraph to the next
    double gap_px;           // then the room the page leaves before the last
    double shortfall_pt;     // what that room gives up
  };
  const double gap = 400;
  const Case cases[] = {
      {"lines at the pitch", {66, 66, 66}, gap, 0.0},
      {"lines closer than the pitch", {50, 50, 50}, gap, 3 * s.down_pt(16)},
      {"box noise either way", {60, 72, 60, 72}, gap, 0.0},
      {"lines a little looser than the pitch", {72, 72, 72}, gap, 0.0},
      {"a shortfall larger than the room", {20, 20, 20, 20, 20, 20}, 150, 6 * s.down_pt(66 - 20)},
  };
  for (const auto& c : cases) {
    double owed = 0;
    FlowRooms rooms(&s, owed, 46, PageSheet::BAND_END_PT);
    int top = 300;
    for (int step : c.steps) {
      const auto p = para(top);
      EXPECT_EQ(rooms.paragraph(p, one_line(p), 12, std::nullopt).before_pt, 0.0) << c.name;
      top += step;
    }
    const auto last_above = para(top);
    rooms.paragraph(last_above, one_line(last_above), 12, std::nullopt);
    const auto below = para(top + static_cast<int>(c.gap_px));
    const auto room = rooms.paragraph(below, one_line(below), 12, std::nullopt);
    const double page_room = s.down_pt(c.gap_px) - pitch;
    const double written = room.blank ? room.blank_pt : room.before_pt;
    if (c.shortfall_pt >= page_room) {
      // The whole room is taken up: a blank line of no height stands for the gap.
      EXPECT_TRUE(room.blank) << c.name;
      EXPECT_EQ(written, PageSheet::BAND_END_PT) << c.name;
    } else {
      EXPECT_NEAR(written, page_room - c.shortfall_pt, 1e-9) << c.name;
    }
  }
}

// An A4 scan photographed at a slant, its far end narrower (the corners a
// keystoned phone photo shows): measured through its corners, its text gets
// the scan's margins and is written as tall as the scan's; its outline's box
// alone, of no sheet's shape, or corners folded over, measure it as the
// picture it is.
TEST(PageSheet, ASheetSeenAtASlantIsMeasuredOnItsCorners) {
  const QuadI corners{{{218, 152}, {2260, 128}, {2460, 3380}, {175, 3423}}};
  const cv::Point2f from[] = {{0, 0}, {2480, 0}, {2480, 3508}, {0, 3508}};
  const cv::Point2f to[] = {{218, 152}, {2260, 128}, {2460, 3380}, {175, 3423}};
  const cv::Matx33d shot = cv::getPerspectiveTransform(from, to);
  auto seen = [&](double x, double y) {
    const cv::Vec3d v = shot * cv::Vec3d(x, y, 1.0);
    return cv::Point2d(v[0] / v[2], v[1] / v[2]);
  };
  const LayoutPage scan = text_page(2480, 3508, 296, 2301, 300, 1800);
  const PageSheet printed = _page_sheet(scan);
  ASSERT_NEAR(printed.left_in, 1.0, 1e-9);
  ASSERT_NEAR(printed.right_in, 0.6, 1e-9);
  LayoutPage photo = scan;
  photo.elements.clear();
  for (const auto& e : scan.elements) {
    const auto p = element_as<Paragraph>(e);
    const cv::Point2d a = seen(p->left, p->top), b = seen(p->right, p->top), c = seen(p->right, p->bottom),
                      d = seen(p->left, p->bottom);
    photo.elements.push_back(line(p->text, static_cast<int>(std::min(a.x, d.x)), static_cast<int>(std::min(a.y, b.y)),
                                  static_cast<int>(std::max(b.x, c.x)), static_cast<int>(std::max(c.y, d.y))));
  }
  photo.sheet = {197, 141, 2296, 3401};  // the box a dim lower corner left
  auto written_tall = [](const PageSheet& s, const LayoutPage& p) {
    double top = 1e9, bottom = 0;
    for (const auto& e : p.elements) {
      const auto q = element_as<Paragraph>(e);
      top = std::min<double>(top, q->top);
      bottom = std::max<double>(bottom, q->bottom);
    }
    return (bottom - top) * s.text_scale;
  };
  LayoutPage slanted = photo;
  slanted.sheet_corners = corners;
  const PageSheet s = _page_sheet(slanted);
  EXPECT_DOUBLE_EQ(s.width_in, 8.27);
  EXPECT_DOUBLE_EQ(s.height_in, 11.69);
  EXPECT_NEAR(s.left_in, printed.left_in, 1e-9);
  EXPECT_NEAR(s.right_in, printed.right_in, 1e-9);
  EXPECT_NEAR(s.top_in, printed.top_in, 1e-9);
  EXPECT_NEAR(written_tall(s, slanted) / written_tall(printed, scan), 1.0, 0.02);
  // Its outline's box may happen to be of A4's shape and size while it cuts
  // through the outline (a corner of it 140 px off the outline's): the
  // corners measure the sheet still, and the lines drifting right down the
  // slanted sheet keep the printed right margin.
  LayoutPage boxed = slanted;
  boxed.sheet = {190, 140, 2400, 3265};
  const PageSheet b = _page_sheet(boxed);
  EXPECT_NEAR(b.left_in, printed.left_in, 1e-9);
  EXPECT_NEAR(b.right_in, printed.right_in, 1e-9);
  // Where the box keeps to the outline, it is the sheet as before.
  LayoutPage square = scan;
  square.sheet = {100, 100, 2380, 3320};
  square.sheet_corners = {{{110, 105}, {2370, 100}, {2380, 3310}, {100, 3320}}};
  LayoutPage square_box = square;
  square_box.sheet_corners = {};
  EXPECT_DOUBLE_EQ(_page_sheet(square).right_in, _page_sheet(square_box).right_in);
  EXPECT_DOUBLE_EQ(_page_sheet(square).text_scale, _page_sheet(square_box).text_scale);

  LayoutPage folded = photo;
  folded.sheet_corners = {{corners[0], corners[2], corners[1], corners[3]}};
  LayoutPage picture = photo;
  picture.sheet = {};
  const PageSheet plain = _page_sheet(picture);
  for (const LayoutPage& p : {photo, folded}) {
    const PageSheet o = _page_sheet(p);
    EXPECT_DOUBLE_EQ(o.left_in, plain.left_in);
    EXPECT_DOUBLE_EQ(o.right_in, plain.right_in);
    EXPECT_DOUBLE_EQ(o.text_scale, plain.text_scale);
  }
  EXPECT_GT(std::abs(plain.left_in - printed.left_in), 0.2);
}

// A phone stands at any distance from the sheet: an A4 or a Letter scan
// photographed from near or far, straight or at a slant, its sheet filling
// anything from its own size at 300 dpi to three quarters of it, is
// measured as the scan of that sheet: the same sheet and margins, its text
// written as tall as the scan's. (A sheet seen as small as that fails a
// scan's size at the picture's nominal 300 dpi.)
TEST(PageSheet, APhotographedSheetIsTheSameSheetFromAnyDistance) {
  struct Case {
    const char* name;
    LayoutPage scan;
    double scale;  // the sheet's size in the photo over the scan's
    bool slanted;  // its far end narrower, seen through its corners
  };
  const Case cases[] = {
      {"A4 straight, near", text_page(2480, 3508, 296, 2301, 300, 1800), 0.95, false},
      {"A4 straight, farther", text_page(2480, 3508, 296, 2301, 300, 1800), 0.8, false},
      {"A4 at a slant, near", text_page(2480, 3508, 296, 2301, 300, 1800), 0.95, true},
      {"A4 at a slant, farther", text_page(2480, 3508, 296, 2301, 300, 1800), 0.85, true},
      {"A4 at a slant, far", text_page(2480, 3508, 296, 2301, 300, 1800), 0.75, true},
      {"Letter straight, farther", text_page(2550, 3300, 300, 2250, 300, 2800), 0.8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PageSheet printed = _page_sheet(c.scan);
    const float w = static_cast<float>(c.scan.width_px), h = static_cast<float>(c.scan.height_px);
    // The sheet's corners in the photo: shrunk about the picture's middle,
    // the far (top) end narrower by a twentieth when at a slant.
    const float k = static_cast<float>(c.scale), in = c.slanted ? 0.025f * w * k : 0.f;
    const float x0 = w * (1 - k) / 2, y0 = h * (1 - k) / 2;
    const cv::Point2f from[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const cv::Point2f to[] = {{x0 + in, y0}, {x0 + k * w - in, y0}, {x0 + k * w, y0 + k * h}, {x0, y0 + k * h}};
    const cv::Matx33d shot = cv::getPerspectiveTransform(from, to);
    auto seen = [&](double x, double y) {
      const cv::Vec3d v = shot * cv::Vec3d(x, y, 1.0);
      return cv::Point2d(v[0] / v[2], v[1] / v[2]);
    };
    LayoutPage photo = c.scan;
    photo.elements.clear();
    for (const auto& e : c.scan.elements) {
      const auto p = element_as<Paragraph>(e);
      const cv::Point2d a = seen(p->left, p->top), b = seen(p->right, p->top), d = seen(p->left, p->bottom),
                        e2 = seen(p->right, p->bottom);
      photo.elements.push_back(line(p->text, static_cast<int>(std::min(a.x, d.x)), static_cast<int>(std::min(a.y, b.y)),
                                    static_cast<int>(std::max(b.x, e2.x)), static_cast<int>(std::max(d.y, e2.y))));
    }
    QuadI corners{};
    for (int i = 0; i < 4; ++i) corners[i] = {static_cast<int>(std::lround(to[i].x)), static_cast<int>(std::lround(to[i].y))};
    photo.sheet = {corners[3][0], corners[0][1], corners[2][0], corners[2][1]};
    photo.sheet_corners = corners;
    const PageSheet s = _page_sheet(photo);
    EXPECT_DOUBLE_EQ(s.width_in, printed.width_in);
    EXPECT_DOUBLE_EQ(s.height_in, printed.height_in);
    EXPECT_NEAR(s.left_in, printed.left_in, 1e-9);
    EXPECT_NEAR(s.right_in, printed.right_in, 1e-9);
    EXPECT_NEAR(s.top_in, printed.top_in, 1e-9);
    auto written_tall = [](const PageSheet& sh, const LayoutPage& p) {
      double top = 1e9, bottom = 0;
      for (const auto& e : p.elements) {
        const auto q = element_as<Paragraph>(e);
        top = std::min<double>(top, q->top);
        bottom = std::max<double>(bottom, q->bottom);
      }
      return (bottom - top) * sh.text_scale;
    };
    EXPECT_NEAR(written_tall(s, photo) / written_tall(printed, c.scan), 1.0, 0.02);
  }
}

TEST(PageSheet, FromThePage) {
  struct Case {
    const char* name;
    LayoutPage page;
    double width_in, height_in, left_in, right_in;
    double text_scale;  // inches per pixel of text
  };
  const Case cases[] = {
      // An A4 scan with margins of 2.5 and 1.5 cm: its own sheet and margins,
      // its text as wide as printed.
      {"A4 scan", text_page(2480, 3508, 296, 2301), 8.27, 11.69, 1.0, 0.6, (8.27 - 1.6) / 2005},
      // A Letter scan is written on Letter.
      // A scan of short lines (a form's blanks): a margin no printer leaves
      // is narrowed, and the text keeps its printed size.
      {"A4 scan of short lines", text_page(2480, 3508, 298, 1629), 8.27, 11.69, 1.0, 1.6, 8.27 / 2480},
      // Its widest line, alone in reaching so far, is where the text ends.
      {"A4 scan with one full line", with_long_line(text_page(2480, 3508, 298, 1629), 445, 2300, 3100), 8.27,
       11.69, 1.0, 0.6, (8.27 - 1.6) / (2300 - 298)},
      {"Letter scan", text_page(2550, 3300, 300, 2250, 300, 2800), 8.5, 11.0, 1.0, 1.0, 6.5 / 1950},
      // A photo (no sheet's size): A4 with the usual margins, its text no
      // more than a quarter larger than the photo mapped onto the sheet.
      {"photo", text_page(3024, 4032, 400, 2600), 8.27, 11.69, 0.79, 0.79, (8.27 - 1.58) / 2200},
      // Its lines, 2686 px from the first one's top to the last one's foot,
      // take no more than 0.9 of the room down the sheet: a photo's heights
      // are measured on a sheet seen leaning, its lines written taller than
      // they stand (a scan fills 0.95 of it, as the last case below).
      {"narrow photo text", text_page(3024, 4032, 1200, 1800), 8.27, 11.69, 0.79, 0.79,
       std::min(1.25 * 8.27 / 3024, 0.9 * (11.69 - 1.58) / 2686)},
      // The A4 scan photographed in A4's pixels, the sheet 0.915 of the
      // picture (as near to Letter's size as to A4's, but of A4's shape):
      // margins measured on the sheet, as on the scan (a top margin of
      // 0.55 in), and its type as wide as the scan's where 0.9 of the room
      // down the sheet holds it.
      {"photo of an A4 sheet", on_sheet(text_page(2480, 3508, 370, 2204), {100, 150, 2369, 3360}), 8.27, 11.69, 1.0,
       0.6, std::min((8.27 - 1.6) / 1834, 0.9 * (11.69 - 0.55 - 0.79) / 2686)},
      // An outline of no common sheet's shape (a sheet partly out of the
      // picture) is not measured by.
      {"cut sheet", on_sheet(text_page(2480, 3508, 296, 2301), {124, 175, 2356, 2500}), 8.27, 11.69, 1.0, 0.6,
       (8.27 - 1.6) / 2005},
  };
  for (const auto& c : cases) {
    const PageSheet s = _page_sheet(c.page);
    EXPECT_DOUBLE_EQ(s.width_in, c.width_in) << c.name;
    EXPECT_DOUBLE_EQ(s.height_in, c.height_in) << c.name;
    EXPECT_NEAR(s.left_in, c.left_in, 1e-9) << c.name;
    EXPECT_NEAR(s.right_in, c.right_in, 1e-9) << c.name;
    EXPECT_NEAR(s.text_scale, c.text_scale, 1e-9) << c.name;
    EXPECT_NEAR(_band_text_width_in(c.page), s.width_in - s.left_in - s.right_in, 1e-9) << c.name;
  }
  // A wide strip with a chart and its legend at the right: the chart fits
  // across the sheet and keeps its place left of the legend, whose text's
  // margin moves in as far.
  {
    auto strip = text_page(2994, 1250, 2512, 2938, 460, 800, 100);
    strip.elements.insert(strip.elements.begin(), testing_pic(34, 28, 2460, 947));
    const PageSheet s = _page_sheet(strip);
    EXPECT_NEAR(s.text_scale, (11.69 - 0.6 - 0.05) / (2938 - 34), 1e-9);
    EXPECT_GT(s.left_in, 9.0);
    EXPECT_LE(s.x_in(2938), 11.69 - 0.3 + 1e-9);
    EXPECT_GE(s.x_in(34), 0.3 - 1e-9);
  }
  // A page filled from edge to edge: its content fits between the sheet's
  // margins (at most 0.3 in from the edge), so its text is written smaller.
  const PageSheet full = _page_sheet(text_page(2480, 3508, 296, 2301, 10, 3500));
  EXPECT_DOUBLE_EQ(full.top_in, 0.3);
  EXPECT_DOUBLE_EQ(full.bottom_in, 0.3);
  EXPECT_NEAR(full.text_scale, 0.95 * (11.69 - 0.6) / (3488 - 10), 1e-9);  // lines from 10 to 3488
}

}  // namespace
}  // namespace orvanta::pagemind
