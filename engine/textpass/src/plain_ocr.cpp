/*
 * Turns a picture or a PDF into plain text, one result per page. A PDF page with text of its own
 * gives that text directly; otherwise the page is drawn and takes the same
 * preprocess-then-Tesseract path as a picture file. The language is checked at the start of each
 * recognising function, before costly work. Progress is reported once per finished page, and the
 * results can be joined into one text with page headings.
 */
#include <cmath>
#include <memory>

#include "orvanta/docbase/pdf.hpp"
#include "orvanta/layout/source_file.hpp"
#include "orvanta/layout/text.hpp"
#include "orvanta/preprocess/preprocess.hpp"
#include "orvanta/textpass/textpass.hpp"
#include "picture.hpp"
#include "tess_run.hpp"
#include "text_util.hpp"

namespace fs = std::filesystem;

namespace orvanta::textpass {

std::string recognize_image(const cv::Mat& image, const std::string& lang, int dpi, bool do_preprocess) {
  check_tess_lang(lang);
  const cv::Mat page = preprocess::preprocess(image, do_preprocess);
  return tesseract_text(page, lang, dpi);
}

std::string recognize_image_file(const fs::path& path, const std::string& lang, bool do_preprocess) {
  check_tess_lang(lang);
  PictureFile pic = open_picture(path);
  // The range test comes before the cast because converting a NaN or an oversized double to int is
  // undefined. A value such as 0.5 passes it, truncates to 0 and takes the default below.
  int dpi = pic.dpi > 0 && std::isfinite(pic.dpi) && pic.dpi < 1e9 ? static_cast<int>(pic.dpi) : PDF_RENDER_DPI;
  if (dpi == 0) dpi = PDF_RENDER_DPI;
  // A reduced picture has fewer pixels over the same paper: 600 dpi read at 1/4 size is 150 dpi.
  // The floor of 1 covers a quotient of 0.
  dpi = std::max(1, dpi / pic.reduced_by);
  return recognize_image(pic.image, lang, dpi, do_preprocess);
}

std::vector<PageResult> recognize_pdf(const fs::path& path, const std::string& lang, const Progress& progress,
                                      bool do_preprocess) {
  check_tess_lang(lang);
  std::vector<PageResult> out;
  std::unique_ptr<docbase::Doc> doc = docbase::open_pdf(path);
  // Declared after doc, so it closes the document before the pointer frees it, also when a page
  // throws.
  struct Closer {
    docbase::Doc& d;
    ~Closer() { d.close(); }
  } closer{*doc};
  const int total = doc->page_count();
  for (int i = 1; i <= total; ++i) {
    docbase::Page* loaded = nullptr;
    // Only loading the page is guarded; a failure in reading its text or drawing it ends the whole
    // call.
    try {
      loaded = &(*doc)[i - 1];
    } catch (const docbase::PdfError&) {
      // A page lost from a damaged file keeps its place, without text.
      out.push_back({i, ""});
      if (progress) progress(i, total);
      continue;
    }
    docbase::Page& page = *loaded;
    std::string own = layer_strip(page.get_text());
    if (!own.empty()) {
      out.push_back({i, std::move(own)});
    } else {
      const cv::Mat image = _render_pdf_page(page, PDF_RENDER_DPI);
      out.push_back({i, recognize_image(image, lang, PDF_RENDER_DPI, do_preprocess)});
    }
    if (progress) progress(i, total);
  }
  return out;
}

std::vector<PageResult> recognize_any(const fs::path& path, const std::string& lang, const Progress& progress,
                                      bool do_preprocess) {
  if (source_is_pdf(path)) return recognize_pdf(path, lang, progress, do_preprocess);
  std::string text = recognize_image_file(path, lang, do_preprocess);
  // A picture counts as page 1 of 1, so callers handle both kinds of source alike.
  if (progress) progress(1, 1);
  return {PageResult{1, std::move(text)}};
}

std::string join_pages(const std::vector<PageResult>& pages) {
  std::string out;
  for (size_t i = 0; i < pages.size(); ++i) {
    // The blank line goes between pages only, not before the first; a page without text still
    // shows its heading.
    if (i) out += "\n\n";
    out += "--- Страница " + std::to_string(pages[i].page_number) + " ---\n" + pages[i].text;
  }
  return out;
}

}  // namespace orvanta::textpass
