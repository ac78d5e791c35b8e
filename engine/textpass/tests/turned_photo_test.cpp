// A photo whose pixels are stored turned, with an Exif orientation that says
// how to stand them upright: recognition, the preview's picture and its text
// layer all show the same upright page, through the worker's own road
// (recognize_layout, then the searchable preview).
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/library_loader.hpp"
#include "orvanta/pagemind/pagemind.hpp"
#include "orvanta/testing/raw_files.hpp"
#include "orvanta/textpass/textpass.hpp"
#include "support.hpp"

namespace orvanta::textpass {
namespace {

namespace fs = std::filesystem;
using namespace textpass_test;

constexpr int PAGE_W = 1240, PAGE_H = 1754;  // A4 at 150 dpi

// The upright page: lines of text, and the ink box of every word.
struct UprightPage {
  cv::Mat rgb{PAGE_H, PAGE_W, CV_8UC3, cv::Scalar(255, 255, 255)};
  std::vector<DrawnWord> words;
  UprightPage() {
    const TextPen pen(40);
    const std::vector<std::string> lines = {
        "Счёт на оплату номер 17 от 12 марта",      "Поставщик общество Северный ветер",
        "Покупатель городская библиотека",          "Основание договор поставки книг",
        "Итого к оплате 1234 рубля 50 копеек",      "Срок оплаты десять рабочих дней",
        "Оплата производится переводом на счёт",    "Руководитель подписал этот счёт",
    };
    for (size_t i = 0; i < lines.size(); ++i)
      for (auto& w : pen.line(rgb, lines[i], 120, 220 + int(i) * 110)) words.push_back(std::move(w));
  }
};

cv::Mat turned(const cv::Mat& m, int code) {
  if (code < 0) return m.clone();
  cv::Mat out;
  cv::rotate(m, out, code);
  return out;
}

cv::Mat ink(const cv::Mat& grey) {
  cv::Mat m;
  cv::threshold(grey, m, 128, 255, cv::THRESH_BINARY_INV);
  return m;
}

TEST(TurnedPhoto, PreviewAndTextLayerShowTheUprightPageThatWasRead) {
  configure_tesseract();
  const auto& engine = load_api<pagemind::PagemindApi>("pagemind");
  const UprightPage page;
  cv::Mat page_grey;
  cv::cvtColor(page.rgb, page_grey, cv::COLOR_RGB2GRAY);
  const cv::Mat page_ink = ink(page_grey);

  struct Case {
    std::string name;
    int orientation;  // 0: no Exif data
    int store;        // how the page's pixels are stored (a cv::rotate code; -1 as they are)
    bool read_turned = false;  // recognition finds the page on its side and records a quarter turn
  };
  const std::vector<Case> cases = {
      {"plain.jpg", 0, -1},
      {"stored-left.jpg", 6, cv::ROTATE_90_COUNTERCLOCKWISE},
      {"stored-right.jpg", 8, cv::ROTATE_90_CLOCKWISE},
      {"stored-upside-down.jpg", 3, cv::ROTATE_180},
      {"stored-left.png", 6, cv::ROTATE_90_COUNTERCLOCKWISE},
      // Upright pixels said to be stored turned: recognition reads the page
      // turned on its side and turns it back itself.
      {"said-turned.jpg", 6, -1, true},
  };
  docbase::TempDir dir("textpass-turned-photo");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = dir.path() / c.name;
    const cv::Mat stored = turned(page.rgb, c.store);
    const bool jpeg = src.extension() == ".jpg";
    if (jpeg) {
      write_jpeg(src, stored, 150, false);
    } else {
      cv::Mat bgr;
      cv::cvtColor(stored, bgr, cv::COLOR_RGB2BGR);
      ASSERT_TRUE(cv::imwrite(src.string(), bgr));
    }
    if (c.orientation) write_bytes(src, orvanta::testing::with_exif_orientation(read_bytes(src), c.orientation));

    pagemind::RecognizeOptions ro;
    ro.lang = "rus";
    const std::vector<LayoutPage> pages = engine.recognize_layout(src.string(), ro);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width_px, PAGE_W);
    EXPECT_EQ(pages[0].height_px, PAGE_H);
    EXPECT_EQ(pages[0].rotation == 90 || pages[0].rotation == 270, c.read_turned) << pages[0].rotation;
    const fs::path out = dir.path() / (c.name + ".pdf");
    layout_to_searchable_pdf(src, pages, out, {});
    EXPECT_TRUE(qpdf_clean(out));

    // An upright A4 page (150 dpi stated by the JPEGs; the PNG states none).
    const auto layer = pdftotext_bbox(out);
    ASSERT_EQ(layer.size(), 1u);
    EXPECT_NEAR(layer[0].width / layer[0].height, double(PAGE_W) / PAGE_H, 1e-3);
    if (jpeg) {
      EXPECT_NEAR(layer[0].width, PAGE_W * 72.0 / 150, 0.01);
      EXPECT_NEAR(layer[0].height, PAGE_H * 72.0 / 150, 0.01);
    }

    // The page's picture is the upright page.
    const auto r = docbase::run_process({"pdftoppm", "-gray", "-scale-to-x", std::to_string(PAGE_W), "-scale-to-y",
                                         std::to_string(PAGE_H), "-singlefile", out.string(),
                                         (dir.path() / "shown").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const cv::Mat shown = cv::imread((dir.path() / "shown.pgm").string(), cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(shown.size(), page_grey.size());
    const cv::Mat shown_ink = ink(shown);
    const double both = cv::countNonZero(shown_ink & page_ink), either = cv::countNonZero(shown_ink | page_ink);
    EXPECT_GT(both / either, 0.6);

    // Every word of the text layer stands over a printed word, and most
    // printed words are found by their own text.
    const double k = PAGE_W / layer[0].width;
    size_t same_text = 0;
    for (const auto& w : layer[0].words) {
      const cv::Point2d centre((w.x0 + w.x1) / 2 * k, (w.y0 + w.y1) / 2 * k);
      const DrawnWord* under = nullptr;
      for (const auto& d : page.words) {
        const cv::Rect2d box(d.box.x - 4, d.box.y - 4, d.box.width + 8, d.box.height + 8);
        if (box.contains(centre)) under = &d;
      }
      EXPECT_NE(under, nullptr) << w.text << " at " << centre;
      if (under && under->text == w.text) ++same_text;
    }
    EXPECT_GE(same_text, page.words.size() * 3 / 4);
  }
}

}  // namespace
}  // namespace orvanta::textpass
