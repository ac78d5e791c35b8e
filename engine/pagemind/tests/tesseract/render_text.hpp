// Test pages with real Cyrillic text: glyphs of Liberation Serif rasterised by
// FreeType and laid onto a white RGB canvas.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind::testing {

// Default face of TextCanvas. The path is absolute, so the font has to be installed there, or the
// constructor throws.
inline constexpr const char* SERIF_FONT =
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
// The type of forms and office tables.
inline constexpr const char* SANS_FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// Owns one FreeType library and one face, which measuring and drawing share. Both methods set the
// pixel size themselves before loading glyphs, so calls with different sizes can be mixed in any
// order.
class TextCanvas {
 public:
  TextCanvas(int width, int height, const char* font_path = SERIF_FONT)
      : image_(height, width, CV_8UC3, cv::Scalar(255, 255, 255)) {
    if (FT_Init_FreeType(&lib_)) throw std::runtime_error("FreeType init failed");
    if (FT_New_Face(lib_, font_path, 0, &face_)) {
      // The destructor does not run for an object whose constructor throws, so the library has to
      // be released here by hand.
      FT_Done_FreeType(lib_);
      throw std::runtime_error(std::string("cannot open font ") + font_path);
    }
  }
  ~TextCanvas() {
    // The face belongs to the library, so it is released first.
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  // A copy would hold the same two handles and release them a second time.
  TextCanvas(const TextCanvas&) = delete;
  TextCanvas& operator=(const TextCanvas&) = delete;

  // Advance width of the text in pixels at the given pixel size.
  int measure(std::string_view utf8, int px) {
    // A width of 0 tells FreeType to use the height for both.
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px));
    long pen = 0;
    for (char32_t c : text::to_u32(utf8)) {
      // A character that fails to load adds no width. draw() skips it the same way, so measured
      // and drawn text stay in step.
      if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT)) continue;
      pen += face_->glyph->advance.x;
    }
    // Advances are in 1/64 pixel. They are summed first and shifted once, so fractions are dropped
    // only from the total: three advances of 650 give 1950, that is 30 pixels.
    return static_cast<int>(pen >> 6);
  }

  // Draws the text with its baseline at y, starting at x.
  void draw(std::string_view utf8, int x, int baseline, int px) {
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px));
    // The pen runs in 1/64 pixel too: x = 40 starts at 2560.
    long pen = static_cast<long>(x) << 6;
    for (char32_t c : text::to_u32(utf8)) {
      if (FT_Load_Char(face_, c, FT_LOAD_RENDER)) continue;
      const FT_GlyphSlot g = face_->glyph;
      const FT_Bitmap& bm = g->bitmap;
      const int gx = static_cast<int>(pen >> 6) + g->bitmap_left;
      // bitmap_top counts upwards from the baseline while rows count downwards, hence the
      // subtraction: baseline 70 and bitmap_top 22 put the glyph's first row at 48.
      const int gy = baseline - g->bitmap_top;
      for (unsigned r = 0; r < bm.rows; ++r) {
        const int y = gy + static_cast<int>(r);
        // Parts of a glyph beyond the canvas are cut off silently, so text that is too long gives
        // no error.
        if (y < 0 || y >= image_.rows) continue;
        for (unsigned col = 0; col < bm.width; ++col) {
          const int xx = gx + static_cast<int>(col);
          if (xx < 0 || xx >= image_.cols) continue;
          // Rows of the bitmap are pitch bytes apart, which may be more than its width.
          const unsigned char a = bm.buffer[r * static_cast<unsigned>(bm.pitch) + col];
          auto& px3 = image_.at<cv::Vec3b>(y, xx);
          // Black ink is laid on by its coverage: 255 gives 0, 0 leaves the pixel alone, 128 on
          // white gives 127. Working from the present value means overlapping glyphs can only
          // darken it, and equal channels stay equal.
          for (int k = 0; k < 3; ++k)
            px3[k] = static_cast<unsigned char>(px3[k] * (255 - a) / 255);
        }
      }
      pen += g->advance.x;
    }
  }

  // Copying the returned Mat copies only its header, so a later draw() shows in that copy as well.
  // Clone it for a picture that has to stay as it is.
  const cv::Mat& image() const { return image_; }

 private:
  cv::Mat image_;
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// Thirty lines of ordinary Russian prose, each short enough for one printed line.
inline const std::vector<std::string>& russian_lines() {
  // Built on the first call and shared afterwards. Callers pick lines by index and expect
  // neighbours to read on from each other, so a change of order changes the pages they draw.
  static const std::vector<std::string> lines = {
      "Весной в нашем городе открылась новая библиотека,",
      "и жители сразу полюбили её светлые читальные залы.",
      "На первом этаже разместили детский отдел с книгами,",
      "игрушками и большим столом для рисования и чтения.",
      "Второй этаж занимают справочные издания и журналы,",
      "а также удобные места для самостоятельной работы.",
      "По вечерам здесь проходят встречи с писателями,",
      "лекции по истории края и занятия для школьников.",
      "Сотрудники библиотеки помогают найти нужную книгу,",
      "подобрать литературу для доклада или курсовой работы.",
      "Каждый месяц фонд пополняется новыми поступлениями,",
      "которые сначала выставляют на отдельной полке у входа.",
      "Читатели могут заказать книгу заранее по телефону",
      "и забрать её в удобное время после обеда или вечером.",
      "Летом во дворе библиотеки работает открытая площадка,",
      "где можно читать под деревьями и слушать музыку.",
      "Осенью проводится конкурс чтецов среди учеников,",
      "а победители получают в подарок собрания сочинений.",
      "Зимой в читальном зале тепло и очень тихо,",
      "поэтому многие студенты готовятся здесь к экзаменам.",
      "Администрация города выделила средства на ремонт",
      "старого здания архива, расположенного по соседству.",
      "После ремонта архив станет частью библиотеки,",
      "и его документы будут доступны всем исследователям.",
      "Планируется также создать электронный каталог,",
      "чтобы любой житель мог проверить наличие книги.",
      "Работа над каталогом уже началась в прошлом году,",
      "и сейчас в нём описано больше половины всего фонда.",
      "Библиотека открыта ежедневно, кроме понедельника,",
      "с девяти часов утра до восьми часов вечера.",
  };
  return lines;
}

}  // namespace orvanta::pagemind::testing
