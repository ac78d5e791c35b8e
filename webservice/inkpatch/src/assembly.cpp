// The edited output PDF: unedited pages copied, edited pages re-rendered with
// the edits painted in and written back as JPEG pages of the same sheet size.
#include <iostream>
#include <stdexcept>
#include <tuple>

#include "detail.hpp"
#include "mupdf.hpp"

namespace orvanta::inkpatch {

std::string encode_jpeg(const cv::Mat& rgb, int quality);

double _pdf_resolution(const cv::Mat& img, int dpi, const std::optional<std::pair<double, double>>& size_pt) {
  if (size_pt && size_pt->first > 0) return img.cols * 72.0 / size_pt->first;
  return static_cast<double>(std::max(dpi, 1));
}

// A page of a PDF keeps its sheet exactly: the rendered pixel rows are a
// rounding of the sheet's height, so the height is taken from the sheet, not
// scaled back from the rows (the image is stretched by that fraction of a
// pixel). Without a sheet the page is the image at its resolution.
std::string _page_pdf_bytes(const cv::Mat& img, int dpi, const std::optional<std::pair<double, double>>& size_pt) {
  const double r = _pdf_resolution(img, dpi, size_pt);
  double w_pt = img.cols * 72.0 / r, h_pt = img.rows * 72.0 / r;
  if (size_pt && size_pt->first > 0 && size_pt->second > 0) std::tie(w_pt, h_pt) = *size_pt;
  const std::string jpeg = encode_jpeg(img, settings().JPEG_QUALITY);
  return mupdf::jpeg_page_pdf(jpeg, img.cols, img.rows, w_pt, h_pt);
}

namespace {
// The source is read while the output is written: the two must differ.
void refuse_same_file(const std::filesystem::path& src, const std::filesystem::path& out) {
  std::error_code ec;
  const bool same = std::filesystem::exists(out, ec) && std::filesystem::equivalent(src, out, ec);
  if (same || std::filesystem::weakly_canonical(src, ec) == std::filesystem::weakly_canonical(out, ec))
    throw std::invalid_argument("выходной файл совпадает с исходным");
}
}  // namespace

std::pair<int, int> apply_edits(const std::filesystem::path& src, const SaveSpec& spec,
                                const std::filesystem::path& out_pdf) {
  std::map<long long, const PageEntry*> edited;
  for (const auto& [page, entry] : spec)
    if (!entry.edits.empty()) edited[page] = &entry;
  if (edited.empty()) throw std::runtime_error("нет ни одной правки");
  refuse_same_file(src, out_pdf);
  if (out_pdf.has_parent_path()) make_folder(out_pdf.parent_path());

  if (!is_pdf_path(src)) {
    RenderedPage r = _render_page(src, 0, true);
    const PageEntry none{};
    const auto it = edited.find(0);
    const PageEntry& e = it != edited.end() ? *it->second : none;
    cv::Mat img = _rotate(r.image, static_cast<long>(e.rot)).clone();
    const int applied = _patch_page(img, e.edits);
    write_file_atomic(out_pdf, _page_pdf_bytes(img, r.dpi, std::nullopt));
    return {1, applied};
  }

  const int n = _page_count(src);
  int applied = 0;
  std::vector<mupdf::PageSource> pages;
  for (int i = 0; i < n; ++i) {
    const auto it = edited.find(i);
    if (it == edited.end()) {
      pages.push_back({true, i, {}});
      continue;
    }
    const PageEntry* e = it->second;
    pages.push_back({false, i, [&, i, e]() {
                       RenderedPage r = _render_page(src, i, true);
                       cv::Mat img = _rotate(r.image, static_cast<long>(e->rot)).clone();
                       auto size = r.size_pt;
                       if ((e->rot == 90 || e->rot == 270) && size) size = std::make_pair(size->second, size->first);
                       applied += _patch_page(img, e->edits);
                       return _page_pdf_bytes(img, r.dpi, size);
                     }});
  }
  TempBeside tmp(out_pdf);
  mupdf::assemble(src, pages, tmp.path());
  tmp.commit();
  return {n, applied};
}

int cmd_apply(const std::string& src, const std::string& spec_path, const std::string& out_pdf) {
  const SaveSpec spec = _load_spec(spec_path);
  const auto [pages, applied] = apply_edits(src, spec, out_pdf);
  std::cout << "OK " + std::to_string(pages) + " " + std::to_string(applied) + "\n";
  std::cout.flush();
  return 0;
}

}  // namespace orvanta::inkpatch
