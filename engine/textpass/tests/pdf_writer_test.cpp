#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <zlib.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale>
#include <map>
#include <numbers>
#include <sstream>
#include <set>

#include "glyphless_font.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/text.hpp"
#include "orvanta/textpass/textpass.hpp"
#include "support.hpp"

namespace orvanta::textpass {
namespace {

namespace fs = std::filesystem;
using namespace textpass_test;

std::uint32_t be32(const std::string& b, size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}
std::uint32_t sum32(const std::string& b, size_t off, size_t len) {
  std::string t = b.substr(off, len);
  t.resize((t.size() + 3) / 4 * 4, '\0');
  std::uint32_t s = 0;
  for (size_t i = 0; i < t.size(); i += 4) s += be32(t, i);
  return s;
}

TEST(GlyphlessFont, BuiltInCopyIsACompleteTrueTypeFontWithCorrectChecksums) {
  const Bytes font = decode_base64(detail::GLYPHLESS_TTF_B64);
  ASSERT_EQ(std::string(detail::GLYPHLESS_TTF_B64).size(), 764u);
  ASSERT_EQ(font.size(), 572u);
  EXPECT_EQ(be32(font, 0), 0x00010000u);
  EXPECT_EQ(font.substr(4, 8), std::string("\x00\x0a\x00\x80\x00\x03\x00\x20", 8));
  const std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> tables = {
      {"OS/2", 296, 96}, {"cmap", 400, 30}, {"glyf", 440, 24}, {"head", 172, 54}, {"hhea", 228, 36},
      {"hmtx", 392, 8},  {"loca", 432, 6},  {"maxp", 264, 32}, {"name", 464, 75}, {"post", 540, 32}};
  size_t head_off = 0;
  for (size_t i = 0; i < tables.size(); ++i) {
    const size_t rec = 12 + 16 * i;
    const auto& [tag, off, len] = tables[i];
    EXPECT_EQ(font.substr(rec, 4), tag);
    EXPECT_EQ(be32(font, rec + 8), off) << tag;
    EXPECT_EQ(be32(font, rec + 12), len) << tag;
    std::string table = font.substr(off, len);
    if (tag == "head") {
      head_off = off;
      table.replace(8, 4, std::string(4, '\0'));  // checksum taken with the adjustment at 0
    }
    EXPECT_EQ(be32(font, rec + 4), sum32(table, 0, table.size())) << tag;
  }
  EXPECT_EQ(sum32(font, 0, font.size()), 0xB1B0AFBAu);  // whole-font adjustment right
  EXPECT_EQ(font.substr(head_off + 18, 2), std::string("\x08\x00", 2));  // 2048 units per em

  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(font.data()), FT_Long(font.size()), 0, &face), 0);
  EXPECT_EQ(face->num_glyphs, 2);
  EXPECT_EQ(face->units_per_EM, 2048);
  ASSERT_EQ(FT_Load_Glyph(face, 1, FT_LOAD_NO_SCALE), 0);
  FT_BBox box;
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  EXPECT_EQ(face->glyph->outline.n_points, 4);
  EXPECT_EQ(box.xMin, 0);
  EXPECT_EQ(box.yMin, 0);
  EXPECT_EQ(box.xMax, 1024);
  EXPECT_EQ(box.yMax, 2048);
  EXPECT_EQ(face->glyph->metrics.horiAdvance, 1024);
  ASSERT_EQ(FT_Load_Glyph(face, 0, FT_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face->glyph->outline.n_points, 0);
  EXPECT_EQ(FT_Get_Char_Index(face, 'A'), 0u);  // no character maps to a glyph
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

TEST(GlyphlessFont, FileSearchTakesOnlyPlausibleFontsFromAbsoluteFolders) {
  docbase::TempDir dir("textpass-font");
  const Bytes builtin = decode_base64(detail::GLYPHLESS_TTF_B64);
  const fs::path prefix = dir.path() / "prefix", exe_dir = dir.path() / "bin";
  fs::create_directories(prefix);
  fs::create_directories(exe_dir / "tessdata");
  const std::string exe = (exe_dir / "tesseract").string();
  Bytes second = builtin;
  second[520] ^= 1;  // a different (still well-formed) font beside the program: a letter of its name
  write_bytes(exe_dir / "tessdata/pdf.ttf", second);

  write_bytes(prefix / "pdf.ttf", builtin);
  EXPECT_EQ(find_glyphless_font(prefix.string(), exe), builtin);
  // 100 bytes or fewer: passed over for the font beside the program.
  write_bytes(prefix / "pdf.ttf", builtin.substr(0, 100));
  EXPECT_EQ(find_glyphless_font(prefix.string(), exe), second);
  // More than 100 bytes that are not a font: not embedded.
  write_bytes(prefix / "pdf.ttf", std::string(400, 'x'));
  EXPECT_EQ(find_glyphless_font(prefix.string(), exe), second);
  // No prefix and a bare program name: nothing is looked up in the working folder.
  const fs::path here = fs::current_path();
  fs::current_path(dir.path());
  fs::create_directories("tessdata");
  write_bytes("pdf.ttf", builtin);
  write_bytes("tessdata/pdf.ttf", builtin);
  EXPECT_EQ(find_glyphless_font(std::nullopt, "tesseract"), std::nullopt);
  EXPECT_EQ(find_glyphless_font(std::string("."), "tesseract"), std::nullopt);
  fs::current_path(here);
  EXPECT_EQ(find_glyphless_font(std::nullopt, exe), second);
  EXPECT_FALSE(plausible_truetype(builtin.substr(0, 300)));  // directory points past the end
}

TEST(GlyphlessFont, CachedOnceForTheProcess) {
  const Bytes& first = _glyphless_font();
  ::setenv("TESSDATA_PREFIX", "/nonexistent-folder", 1);
  const Bytes& again = _glyphless_font();
  ::unsetenv("TESSDATA_PREFIX");
  EXPECT_EQ(&first, &again);
  EXPECT_TRUE(plausible_truetype(first));
}

// The worked page: 600 x 800 pixels on 432 x 576 points (0.72 pt per pixel).
Bytes page(const std::vector<PlacedTextLine>& lines, bool gray = false, const Bytes& jpeg = "JPEGDATA") {
  return _build_textlayer_page_pdf(jpeg, 600, 800, 432.0, 576.0, lines, gray);
}

// The content stream (object 9) of a page written by the writer.
std::string content_of(const Bytes& pdf) {
  const size_t obj = pdf.find("9 0 obj\n<< /Filter /FlateDecode /Length ");
  EXPECT_NE(obj, std::string::npos);
  const size_t len_at = obj + std::string("9 0 obj\n<< /Filter /FlateDecode /Length ").size();
  const size_t len = std::stoul(pdf.substr(len_at));
  const size_t data = pdf.find(">>\nstream\n", len_at) + 10;
  return inflate(pdf.substr(data, len));
}

Bytes deflate(const std::string& data, int level) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
            level);
  out.resize(size);
  return out;
}

TEST(PageWriter, WholeFileByteForByte) {
  const Bytes jpeg = "\xFF\xD8\xFF\xE0 fake jpeg \xFF\xD9";
  const Bytes pdf = page({{50, 100, 450, 130, " Привет\n", 0.0}}, false, jpeg);

  const std::string content =
      "q 432.0000 0 0 576.0000 0 0 cm /Im1 Do Q\n"
      "BT 3 Tr /F1 1 Tf 96.0000 -0.0000 0.0000 21.6000 36.000 482.400 Tm <041F04400438043204350442> Tj ET\n";
  std::string cid(65536 * 2, '\0');
  for (size_t i = 1; i < cid.size(); i += 2) cid[i] = '\x01';
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\n"
      "endcodespacerange\n1 beginbfrange\n<0000> <FFFF> <0000>\nendbfrange\nendcmap\n"
      "CMapName currentdict /CMap defineresource pop\nend\nend\n";
  ASSERT_EQ(cmap.size(), 347u);
  const Bytes& font = _glyphless_font();
  auto stream = [](const std::string& items, const std::string& data) {
    return "<< " + items + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432.000 576.000] /Resources << /XObject << /Im1 4 0 R >> "
      "/Font << /F1 5 0 R >> >> /Contents 9 0 R >>",
      stream("/Type /XObject /Subtype /Image /Width 600 /Height 800 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
             "/Filter /DCTDecode",
             jpeg),
      "<< /Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont /Encoding /Identity-H /DescendantFonts [6 0 R] "
      "/ToUnicode 8 0 R >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 500 /CIDToGIDMap 10 0 R >>",
      "<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 5 /FontBBox [0 0 500 1000] /ItalicAngle 0 "
      "/Ascent 1000 /Descent -1 /CapHeight 1000 /StemV 80 /FontFile2 11 0 R >>",
      stream("", cmap),
      stream("/Filter /FlateDecode", deflate(content, 6)),
      stream("/Filter /FlateDecode", deflate(cid, 9)),
      stream("/Length1 " + std::to_string(font.size()), font)};
  std::string want = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  std::string xref = "xref\n0 12\n0000000000 65535 f \n";
  for (size_t i = 0; i < bodies.size(); ++i) {
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", want.size());
    xref += row;
    want += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  want += xref + "trailer\n<< /Size 12 /Root 1 0 R >>\nstartxref\n" +
          std::to_string(want.size()) + "\n%%EOF\n";
  EXPECT_EQ(pdf, want);
  EXPECT_EQ(pdf.find("1 0 obj"), 15u);
  EXPECT_EQ(pdf.find("2 0 obj"), 64u);
  EXPECT_EQ(pdf.find("3 0 obj"), 121u);
  EXPECT_NE(pdf.find("8 0 obj\n<<  /Length 347 >>\nstream\n"), std::string::npos);
}

TEST(PageWriter, TextLinesOfTheWorkedExamples) {
  struct Case {
    PlacedTextLine line;
    std::string want;  // the line's operators, or "" when skipped
  };
  using Spans = std::vector<WordSpan>;
  const std::vector<Case> cases = {
      {{50, 100, 450, 130, " Привет\n", 0.0},
       "BT 3 Tr /F1 1 Tf 96.0000 -0.0000 0.0000 21.6000 36.000 482.400 Tm <041F04400438043204350442> Tj ET\n"},
      // A tilted line is one run along its baseline: one text matrix, turned.
      {{50, 100, 450, 130, "Ab", 1.5},
       "BT 3 Tr /F1 1 Tf 287.9013 -7.5390 0.5654 21.5926 36.000 482.400 Tm <00410062> Tj ET\n"},
      {{50, 100, 450, 130, "Ab cd", 1.5},
       "BT 3 Tr /F1 1 Tf 115.1605 -3.0156 0.5654 21.5926 36.000 482.400 Tm <00410062002000630064> Tj ET\n"},
      // A line that climbs more than 0.45 of its height over its length is
      // written as level words whose baselines climb just that much through
      // the middle of the type, each word set in the font that lowers its box
      // onto its own place: spread by its characters, or over its span.
      {{50, 100, 450, 130, "Ab cd", 2.5},
       "BT 3 Tr 1 0 0 1 36.000 482.400 Tm /D15 21.600 Tf 0.000 7.613 Td 532.826 Tz <004100620020> Tj /D17 21.600 Tf "
       "172.636 -6.187 Td 532.826 Tz <00630064> Tj 100 Tz ET\n"},
      {{50, 100, 450, 130, "Ab cd", 2.5, Spans{{0, 100}, {200, 400}}},
       "BT 3 Tr 1 0 0 1 36.000 482.400 Tm /D14 21.600 Tf 0.000 7.880 Td 333.016 Tz <004100620020> Tj /D17 21.600 Tf "
       "143.863 -5.826 Td 666.032 Tz <00630064> Tj 100 Tz ET\n"},
      {{50, 100, 450, 130, "Ab", 12.0},
       "BT 3 Tr /F1 1 Tf 281.7065 -59.8786 4.4909 21.1280 36.000 482.400 Tm <00410062> Tj ET\n"},
      {{50, 100, 50, 100, "x\xF0\x9F\x98\x80", 0.0},
       "BT 3 Tr /F1 1 Tf 0.5000 -0.0000 0.0000 0.5000 36.000 504.000 Tm <0078003F> Tj ET\n"},
      // With its words' places known, the run moves to each word and
      // stretches it over its own span, a blank after all but the last.
      {{50, 100, 450, 130, "Ab  cd", 0.0, Spans{{0, 100}, {200, 400}}},
       "BT 3 Tr 1.00000 -0.00000 0.00000 1.00000 36.000 482.400 Tm /F1 21.600 Tf 0.000 0 Td 333.333 Tz "
       "<004100620020> Tj 144.000 0 Td 666.667 Tz <00630064> Tj 100 Tz ET\n"},
      {{50, 100, 450, 130, "Ab cd", 90.0, Spans{{10, 20}, {30, 40}}},
       "BT 3 Tr 0.00000 -1.00000 1.00000 0.00000 36.000 482.400 Tm /F1 21.600 Tf 7.200 0 Td 33.333 Tz "
       "<004100620020> Tj 14.400 0 Td 33.333 Tz <00630064> Tj 100 Tz ET\n"},
      // Spans that do not fit the words are not used.
      {{50, 100, 450, 130, "Ab cd", 0.0, Spans{{0, 100}}},
       "BT 3 Tr /F1 1 Tf 115.2000 -0.0000 0.0000 21.6000 36.000 482.400 Tm <00410062002000630064> Tj ET\n"},
      {{0, 0, 300, 10, "a\nb", 0.0}, "<006100200062>"},
      {{0, 0, 300, 10, "a\tb", 0.0}, "<006100090062>"},
      {{0, 0, 300, 10, " \n\r\n  ", 0.0}, ""},
      {{0, 0, 300, 10, "", 0.0}, ""},
  };
  const std::string image_line = "q 432.0000 0 0 576.0000 0 0 cm /Im1 Do Q\n";
  for (const auto& c : cases) {
    const std::string content = content_of(page({c.line}));
    ASSERT_EQ(content.rfind(image_line, 0), 0u);
    if (c.want.empty()) EXPECT_EQ(content, image_line) << c.line.text;
    else EXPECT_NE(content.find(c.want), std::string::npos) << content;
  }
  // One steep line among level ones leaves them as they are written without
  // it; on a page whose lines are mostly steep, the level ones are raised
  // into a lowered font alike.
  std::vector<PlacedTextLine> level;
  for (int i = 0; i < 4; ++i) level.push_back({50, 100.0 + 50 * i, 450, 130.0 + 50 * i, "Ef gh", 0.0});
  std::vector<PlacedTextLine> one_steep = level;
  one_steep.push_back({50, 400, 450, 430, "Ab cd", 2.5});
  const std::string alone = content_of(page(level)), beside = content_of(page(one_steep));
  EXPECT_EQ(beside.rfind(alone, 0), 0u) << beside;
  EXPECT_NE(beside.find("BT 3 Tr 1 0 0 1 36.000 266.400 Tm"), std::string::npos) << beside;
  std::vector<PlacedTextLine> mostly_steep = {level[0], one_steep[4]};
  EXPECT_EQ(content_of(page(mostly_steep)).find(alone.substr(alone.find("BT"), 60)), std::string::npos);
  EXPECT_NE(content_of(page(mostly_steep)).find("/D16 1 Tf"), std::string::npos);
  // The horizontal scale of a line with spans does not reach the next line.
  const std::string two = content_of(page({{50, 100, 450, 130, "Ab cd", 0.0, Spans{{0, 100}, {200, 400}}},
                                           {50, 200, 450, 230, "Ef", 0.0}}));
  EXPECT_NE(two.find("100 Tz ET\nBT 3 Tr /F1 1 Tf "), std::string::npos) << two;
}

TEST(PageWriter, ColourSpaceSizesAndRefusedPages) {
  const Bytes gray = page({}, true);
  EXPECT_NE(gray.find("/Width 600 /Height 800 /ColorSpace /DeviceGray"), std::string::npos);
  EXPECT_NE(page({}).find("/ColorSpace /DeviceRGB"), std::string::npos);
  // Every object is written even without text.
  EXPECT_NE(gray.find("11 0 obj\n<< /Length1 "), std::string::npos);
  const size_t len1 = gray.find("/Length1 ") + 9;
  const std::string n = gray.substr(len1, gray.find(' ', len1) - len1);
  EXPECT_NE(gray.find("/Length1 " + n + " /Length " + n + " >>"), std::string::npos);
  EXPECT_THROW(_build_textlayer_page_pdf("J", 0, 800, 432, 576, {}), std::invalid_argument);
  EXPECT_THROW(_build_textlayer_page_pdf("J", 600, 0, 432, 576, {}), std::invalid_argument);
  EXPECT_THROW(_build_textlayer_page_pdf("J", 600, 800, 0, 576, {}), std::invalid_argument);
  EXPECT_THROW(_build_textlayer_page_pdf("J", 600, 800, 432, -1, {}), std::invalid_argument);
}

// A decimal comma for streams, as a Russian locale has it.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return ' '; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(PageWriter, NumbersStayInTheCFormUnderACommaLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved_c = old ? old : "C";
  // The C library's locale when one with a comma is installed; the streams'
  // global locale in any case.
  const bool c_comma = std::setlocale(LC_ALL, "ru_RU.UTF-8") || std::setlocale(LC_ALL, "de_DE.UTF-8");
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  const Bytes pdf = page({{50, 100, 450, 130, "Ab", 1.5}});
  std::locale::global(saved);
  std::setlocale(LC_ALL, saved_c.c_str());
  EXPECT_NE(pdf.find("/MediaBox [0 0 432.000 576.000]"), std::string::npos);
  EXPECT_NE(content_of(pdf).find("287.9013 -7.5390 0.5654 21.5926 36.000 482.400"), std::string::npos);
  if (!c_comma) std::printf("note: no comma locale installed for the C library; streams checked only\n");
}

// A line whose words' places are known reads back as one line, each word
// over its own span and of the line's height, also when the line is tilted.
TEST(PageWriter, WordsStandOverTheirSpans) {
  docbase::TempDir dir("textpass-spans");
  const fs::path jpg = dir.path() / "white.jpg";
  write_jpeg(jpg, cv::Mat(800, 600, CV_8UC3, cv::Scalar(255, 255, 255)), 0, false);
  // The line at `deg`, read back whole; its words' boxes.
  auto words_at = [&](double deg) {
    const Bytes pdf = page({{50, 100, 550, 130, "Привет большой мир", deg, {{0, 80}, {95, 300}, {315, 500}}}}, false,
                           read_bytes(jpg));
    const fs::path out = dir.path() / "spans.pdf";
    write_bytes(out, pdf);
    EXPECT_TRUE(qpdf_clean(out));
    EXPECT_EQ(text::strip(pdftotext_page(out, 1)), "Привет большой мир");
    const auto pages = pdftotext_bbox(out);
    return pages.size() == 1 ? pages[0].words : std::vector<BBoxWord>{};
  };
  for (const double deg : {0.0, 0.5}) {
    const auto words = words_at(deg);
    ASSERT_EQ(words.size(), 3u);
    const double want[3][2] = {{50, 130}, {145, 350}, {365, 550}};  // raster pixels
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(words[k].x0, want[k][0] * 0.72, 0.5) << deg;
      EXPECT_NEAR(words[k].x1, want[k][1] * 0.72, 1.5) << deg;
    }
    EXPECT_NEAR(words[0].y0, 72.0, 0.5);
    EXPECT_NEAR(words[0].y1, 93.6, 0.5);
  }
  // A line too steep to be read along its slant (3 degrees: it climbs 26 px
  // for type 30 px tall) still reads as one line, and each word's box stands
  // on the slanted line under the word's middle, as tall as the type.
  const auto steep = words_at(3.0);
  ASSERT_EQ(steep.size(), 3u);
  const double sin3 = std::sin(3.0 * std::numbers::pi / 180.0);
  const double middle[3] = {40, 197.5, 407.5};  // along the line, raster pixels
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(steep[k].y1, (130 + middle[k] * sin3) * 0.72, 0.6) << k;
    EXPECT_NEAR(steep[k].y1 - steep[k].y0, 21.6, 0.5) << k;
  }
}

// A steep line among level ones (a photographed form whose few long lines
// climb): every word's box stands on the slant at both of its ends, as on a
// page of steep lines, while the line still reads as one line and in the
// page's order. Two steep lines stacked as close as their type still read
// one after the other, every word on its own line.
TEST(PageWriter, ASteepLineAmongLevelOnesStandsOnItsSlant) {
  docbase::TempDir dir("textpass-steep");
  const fs::path jpg = dir.path() / "white.jpg";
  write_jpeg(jpg, cv::Mat(800, 600, CV_8UC3, cv::Scalar(255, 255, 255)), 0, false);
  auto read_back = [&](const std::vector<PlacedTextLine>& lines) {
    const fs::path out = dir.path() / "steep.pdf";
    write_bytes(out, page(lines, false, read_bytes(jpg)));
    EXPECT_TRUE(qpdf_clean(out));
    // The text's lines, each with its words a blank apart.
    std::string text;
    std::istringstream in(pdftotext_page(out, 1));
    for (std::string line; std::getline(in, line);)
      if (const auto ws = text::split_ws(line); !ws.empty()) text += text::join(ws, " ") + "\n";
    const auto pages = pdftotext_bbox(out);
    return std::make_pair(text, pages.size() == 1 ? pages[0].words : std::vector<BBoxWord>{});
  };
  std::vector<PlacedTextLine> lines;
  for (int i = 0; i < 5; ++i)
    lines.push_back({50, 60.0 + 40 * i, 550, 90.0 + 40 * i, "Ровная строка номер " + std::to_string(i + 1), 0.0});
  lines.push_back({50, 300, 550, 330, "Привет большой мир", 3.0, {{0, 80}, {95, 300}, {315, 500}}});
  const auto [text, words] = read_back(lines);
  EXPECT_NE(text.find("номер 5\nПривет большой мир"), std::string::npos) << text;
  ASSERT_EQ(words.size(), 23u);
  const double sin3 = std::sin(3.0 * std::numbers::pi / 180.0);
  const double middle[3] = {40, 197.5, 407.5};  // along the line, raster pixels
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(words[20 + k].y1, (330 + middle[k] * sin3) * 0.72, 0.6) << k;
    EXPECT_NEAR(words[20 + k].y1 - words[20 + k].y0, 21.6, 0.5) << k;
  }

  // The end of a line broken off by recognition, just over the climb that
  // makes it steep, over a long steep line a little more than half its
  // type's height below: raised to reach its climbing words, the lower
  // line's baselines would come within reach of the upper one's last word,
  // and extraction would read that word into the lower line.
  const double t = std::tan(3.43 * std::numbers::pi / 180.0);
  for (const double below : {16.0, 18.0, 20.0}) {
    std::vector<PlacedTextLine> stacked(lines.begin(), lines.end() - 1);
    stacked.push_back({350, 300, 550, 330, "и гражданка Российской Федерации", 3.43});
    stacked.push_back({50, 300 + below - 300 * t, 550, 330 + below - 300 * t,
                       "Кузнецова Мария Олеговна именуемая в дальнейшем с другой стороны", 3.43});
    const std::string both = read_back(stacked).first;
    EXPECT_NE(both.find("и гражданка Российской Федерации\nКузнецова Мария Олеговна именуемая в дальнейшем с "
                        "другой стороны"),
              std::string::npos)
        << both;
  }

  // The signature lines on a photographed form: three steep lines a type's
  // height apart, each climbing as far as that across its length. Each rises
  // as far as the one above it rose, so that the initials at their climbing
  // ends stand on their own places too, and each line still reads whole and
  // in order.
  const double deg = -std::atan(30.0 / 500.0) * 180.0 / std::numbers::pi;
  const std::vector<std::string> signed_by = {"Отпуск разрешил директор Петров А. В.", "Главный бухгалтер Сидорова Е. Н.",
                                              "Отпуск произвел кладовщик Волков Д. С."};
  std::vector<PlacedTextLine> stack(lines.begin(), lines.end() - 1);
  for (size_t i = 0; i < signed_by.size(); ++i) {
    const auto ws = text::split_ws(signed_by[i]);
    std::vector<WordSpan> spans;
    double at = 0;
    for (const auto& w : ws) {
      const double len = 500.0 * double(text::length(w)) / double(text::length(signed_by[i]));
      spans.push_back({at, at + len});
      at += len + 500.0 / double(text::length(signed_by[i]));
    }
    const double y2 = 330.0 + 30.0 * double(i);
    stack.push_back({50, y2 - 30, 550, y2, signed_by[i], deg, spans});
  }
  // As few steep lines among as many level ones as on a form's page.
  for (int i = 0; i < 5; ++i)
    stack.push_back({50, 440.0 + 40 * i, 550, 470.0 + 40 * i, "Строка ниже номер " + std::to_string(i + 1), 0.0});
  const auto [stack_text, stack_words] = read_back(stack);
  EXPECT_NE(stack_text.find("номер 5\n" + text::join(signed_by, "\n")), std::string::npos) << stack_text;
  EXPECT_NE(stack_text.find(signed_by.back() + "\nСтрока ниже номер 1"), std::string::npos) << stack_text;
  ASSERT_EQ(stack_words.size(), 40u + text::split_ws(text::join(signed_by, " ")).size());
  const double sin_deg = std::sin(deg * std::numbers::pi / 180.0);
  size_t w = 20;
  for (size_t i = 0; i < signed_by.size(); ++i)
    for (const auto& span : stack.at(5 + i).words) {
      const double bottom = (330.0 + 30.0 * double(i) + (span.start + span.end) / 2.0 * sin_deg) * 0.72;
      EXPECT_NEAR(stack_words[w].y1, bottom, 0.6) << signed_by[i] << ": " << stack_words[w].text;
      ++w;
    }
}

TEST(PageWriter, ARealPageIsAcceptedAndReadsBack) {
  docbase::TempDir dir("textpass-writer");
  cv::Mat white(800, 600, CV_8UC3, cv::Scalar(255, 255, 255));
  const fs::path jpg = dir.path() / "white.jpg";
  write_jpeg(jpg, white, 0, false);
  const Bytes pdf = page({{50, 100, 450, 130, "Привет мир", 0.0}, {50, 200, 250, 230, "second line", 0.0}}, false,
                         read_bytes(jpg));
  const fs::path out = dir.path() / "page.pdf";
  write_bytes(out, pdf);
  EXPECT_TRUE(qpdf_clean(out));
  const auto pages = pdftotext_bbox(out);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].words.size(), 4u);
  std::map<std::string, BBoxWord> words;
  for (const auto& w : pages[0].words) words[w.text] = w;
  ASSERT_EQ(words.size(), 4u);
  // "Привет мир" fills 36..324 pt; "line" is the last 4 of 11 glyphs of 36..180.
  EXPECT_NEAR(words["Привет"].x0, 36.0, 0.5);
  EXPECT_NEAR(words["мир"].x1, 324.0, 0.5);
  EXPECT_NEAR(words["line"].x0, 36.0 + 144.0 * 7 / 11, 0.5);
  EXPECT_NEAR(words["line"].x1, 180.0, 0.5);
  EXPECT_NEAR(words["Привет"].y0, 72.0, 0.5);
  EXPECT_NEAR(words["Привет"].y1, 93.6, 0.5);
  EXPECT_NEAR(words["second"].y0, 144.0, 0.5);
}

}  // namespace
}  // namespace orvanta::textpass
