#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "orvanta/docbase/pdf.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/library_loader.hpp"
#include "orvanta/layout/source_file.hpp"
#include "orvanta/pagemind/pagemind.hpp"
#include "orvanta/textpass/textpass.hpp"
#include "page_rules.hpp"
#include "picture.hpp"
#include "tess_run.hpp"

namespace fs = std::filesystem;

namespace orvanta::textpass {

cv::Mat quarter_turn(const cv::Mat& image, int rotation) {
  cv::Mat out;
  switch (rotation) {
    case 90: cv::rotate(image, out, cv::ROTATE_90_CLOCKWISE); return out;
    case 180: cv::rotate(image, out, cv::ROTATE_180); return out;
    case 270: cv::rotate(image, out, cv::ROTATE_90_COUNTERCLOCKWISE); return out;
    default: return image;
  }
}

cv::Mat cap_megapixels(const cv::Mat& image, double max_mpx, bool* resized) {
  if (resized) *resized = false;
  const double mpx = double(image.cols) * double(image.rows) / 1e6;
  if (!(max_mpx > 0) || mpx <= max_mpx) return image;
  const double s = std::sqrt(max_mpx / mpx);
  const int w = std::max(1, static_cast<int>(image.cols * s));
  const int h = std::max(1, static_cast<int>(image.rows * s));
  cv::Mat out;
  cv::resize(image, out, cv::Size(w, h), 0, 0, cv::INTER_LANCZOS4);
  if (resized) *resized = true;
  return out;
}

Bytes blank_page_bytes(const LayoutPage& lp, int jpeg_quality) {
  const int dpi = lp.dpi > 0 ? lp.dpi : PDF_RENDER_DPI;
  const int w = std::max(1, lp.width_px), h = std::max(1, lp.height_px);
  const cv::Mat white(h, w, CV_8UC1, cv::Scalar(255));
  return _textlayer_page_bytes(white, lp, w * 72.0 / dpi, h * 72.0 / dpi, jpeg_quality);
}

namespace {

// Closes the merger on every way out; save happens once, at the very end.
struct MergerGuard {
  docbase::PdfMerger merger;
  ~MergerGuard() { merger.close(); }
};

struct DocGuard {
  std::unique_ptr<docbase::Doc> doc;
  ~DocGuard() {
    if (doc) doc->close();
  }
};

bool copies_own_text(docbase::Page& page, const LayoutPage* lp) {
  if (lp && !lp->text_layer) return false;
  try {
    return page.has_text();
  } catch (const docbase::PdfError&) {
    return false;
  }
}

// The page and the resolution it was drawn at; nothing when it cannot be
// drawn (a damaged file) and `may_fail`, else the failure goes on.
std::optional<std::pair<cv::Mat, int>> rendered(docbase::Page& page, bool may_fail) {
  try {
    const auto rect = page.rect();
    const int eff = _fit_render_dpi(rect.width(), rect.height());
    return std::make_pair(_render_pdf_page(page, eff), eff);
  } catch (const docbase::PdfError&) {
    if (!may_fail) throw;
    return std::nullopt;
  }
}

// What one call shares with its page tasks on the pool: the progress count,
// whose calls it serialises, and whether the call has ended.
struct PoolCall {
  Progress progress;
  int total = 0;
  std::mutex mu;
  int done = 0;
  bool ended = false;

  void tick() {
    std::lock_guard lock(mu);
    if (ended) return;
    ++done;
    if (progress) progress(done, total);
  }
};

// Ends the call on every way out: page tasks not yet started are withdrawn
// (their permits given back); running ones read the caller's records, so
// they are waited for.
struct PoolGuard {
  std::shared_ptr<PoolCall> call;
  const pagemind::PagemindApi* pool = nullptr;
  std::vector<pagemind::PoolFuturePtr> futures;
  ~PoolGuard() {
    {
      std::lock_guard lock(call->mu);
      call->ended = true;
    }
    for (auto& f : futures) {
      if (f->cancel()) {
        pool->inflight_release();
        continue;
      }
      try {
        f->result();
      } catch (...) {
        // The call ends with its own failure, or has read every result.
      }
    }
  }
};

// pagemind's page pool when pages run several at once, else nothing: the
// text-layer pages are then made on it, each drawn here (on the thread that
// owns the document) and encoded on a pool thread.
const pagemind::PagemindApi* page_pool() {
  const auto& api = module_api<pagemind::PagemindApi>("pagemind");
  return api.page_slots && api.page_slots() > 1 ? &api : nullptr;
}

void pdf_road(const fs::path& path, const std::map<int, const LayoutPage*>& index, docbase::PdfMerger& merger,
              const LayoutPdfOptions& o) {
  DocGuard guard{docbase::open_pdf(path)};
  auto& doc = *guard.doc;
  int n = doc.page_count();
  if (o.max_pages > 0) n = std::min(n, o.max_pages);
  const pagemind::PagemindApi* pool = page_pool();
  auto call = std::make_shared<PoolCall>();
  call->progress = o.progress;
  call->total = n;
  PoolGuard pooled{call, pool, {}};
  // In page order: a page copied as it is, a page's PDF bytes, or the task
  // that makes them.
  using Item = std::variant<docbase::Page*, Bytes, pagemind::PoolFuturePtr>;
  std::vector<Item> items;
  auto add = [&](Item item) {
    if (!pool) {
      if (auto* page = std::get_if<docbase::Page*>(&item)) merger.append_page(**page);
      else merger.append_pdf_bytes(std::get<Bytes>(item));
    } else {
      items.push_back(std::move(item));
    }
    call->tick();
  };
  int i = 0;
  for (int k = 0; k < doc.page_count(); ++k) {
    ++i;
    if (o.max_pages != 0 && i > o.max_pages) break;
    if (o.omit && !o.omit->empty() && o.omit->count(i)) {
      call->tick();
      continue;
    }
    const auto it = index.find(i);
    const LayoutPage* lp = it == index.end() ? nullptr : it->second;
    // A page that cannot be loaded or drawn (a damaged file) keeps its place
    // with the record's text when recognition made one; without a record the
    // failure goes to the caller.
    docbase::Page* page = nullptr;
    try {
      page = &doc[k];
    } catch (const docbase::PdfError&) {
      if (!lp) throw;
    }
    // A page too large to draw is not drawn: with a record it becomes the
    // record's page (which says why), without one it is copied as it is.
    const bool too_large = page && page_too_large(page->rect().width(), page->rect().height(), PDF_RENDER_DPI,
                                                  settings().MAX_RENDER_MPX);
    if (too_large && lp) {
      add(blank_page_bytes(*lp, o.jpeg_quality));
      continue;
    }
    if (too_large || (page && copies_own_text(*page, lp))) {
      // A page is copied with its own text only when recognition trusted that
      // text; a page read from its image gets the recognised text instead.
      add(page);
      continue;
    }
    if (pool && page && lp) pool->inflight_acquire();
    std::optional<std::pair<cv::Mat, int>> image;
    try {
      if (page) image = rendered(*page, lp != nullptr);
    } catch (...) {
      if (pool && lp) pool->inflight_release();
      throw;
    }
    if (!image) {
      if (pool && page && lp) pool->inflight_release();
      add(blank_page_bytes(*lp, o.jpeg_quality));
      continue;
    }
    if (!lp) {
      add(tesseract_pdf(image->first, o.lang, image->second));
      continue;
    }
    const auto rect = page->rect();
    const int rot = lp->rotation;
    double w_pt = rect.width(), h_pt = rect.height();
    cv::Mat turned = image->first;
    image.reset();
    if (rot == 90 || rot == 180 || rot == 270) {
      turned = quarter_turn(turned, rot);
      if (rot != 180) std::swap(w_pt, h_pt);
    }
    if (!pool) {
      add(_textlayer_page_bytes(turned, *lp, w_pt, h_pt, o.jpeg_quality));
      continue;
    }
    auto task = [call, pool, turned = std::move(turned), lp, w_pt, h_pt, q = o.jpeg_quality]() mutable -> std::any {
      struct Permit {
        const pagemind::PagemindApi* api;
        ~Permit() { api->inflight_release(); }
      } permit{pool};
      Bytes bytes = _textlayer_page_bytes(turned, *lp, w_pt, h_pt, q);
      turned.release();
      call->tick();
      return bytes;
    };
    auto future = pool->page_pool_submit(0, std::move(task));
    pooled.futures.push_back(future);
    items.emplace_back(std::move(future));
  }
  for (auto& item : items) {
    if (auto* page = std::get_if<docbase::Page*>(&item)) merger.append_page(**page);
    else if (auto* bytes = std::get_if<Bytes>(&item)) merger.append_pdf_bytes(*bytes);
    else merger.append_pdf_bytes(std::any_cast<Bytes>(std::get<pagemind::PoolFuturePtr>(item)->result()));
  }
}

void picture_road(const fs::path& path, const std::vector<LayoutPage>& pages,
                  const std::map<int, const LayoutPage*>& index, docbase::PdfMerger& merger, const LayoutPdfOptions& o) {
  const LayoutPage* lp = nullptr;
  if (auto it = index.find(1); it != index.end()) lp = it->second;
  else if (!pages.empty()) lp = &pages.front();

  PictureFile pic = open_picture(path);
  const int stated = pic.dpi > 0 && std::isfinite(pic.dpi) && pic.dpi < 1e9 ? static_cast<int>(pic.dpi) : 0;
  cv::Mat im = (pic.mode == "RGB" || pic.mode == "L") && (picture_mode(pic.image) == pic.mode)
                   ? pic.image
                   : to_rgb(pic.image);
  pic.image.release();
  // The page's size comes from the stored picture, whatever size it was read at.
  const int W = pic.stored_size.width, H = pic.stored_size.height;
  const int rot = lp ? lp->rotation : 0;
  if (rot == 90 || rot == 180 || rot == 270) im = quarter_turn(im, rot);
  bool resized = false;
  im = cap_megapixels(im, settings().MAX_RENDER_MPX, &resized);
  const int dpi = stated >= detail::PLAUSIBLE_IMAGE_DPI ? stated : PDF_RENDER_DPI;
  const bool swap = rot == 90 || rot == 270;
  const double sw = swap ? H : W, sh = swap ? W : H;
  const double w_pt = sw / dpi * 72.0, h_pt = sh / dpi * 72.0;

  if (!lp) {
    merger.append_pdf_bytes(tesseract_pdf(im, o.lang, PDF_RENDER_DPI));
  } else {
    std::optional<Bytes> own;
    // A baseline JPEG that needs no change goes in as the file's own bytes:
    // no second lossy encoding. A file that does not decode to its end (cut
    // short, broken data) is encoded anew from what was decoded, so the
    // preview never carries broken image data; so is one whose pixels are
    // stored turned, since a PDF reader does not look at its Exif data.
    if (pic.format == "JPEG" && rot == 0 && pic.orientation == 1 && !resized && pic.reduced_by == 1 && !pic.progressive &&
        (pic.mode == "RGB" || pic.mode == "L")) {
      Bytes bytes = read_file_bytes(path);
      if (jpeg_decodes_completely(bytes)) own = std::move(bytes);
    }
    merger.append_pdf_bytes(_textlayer_page_bytes(im, *lp, w_pt, h_pt, o.jpeg_quality, own));
  }
  if (o.progress) o.progress(1, 1);
}

}  // namespace

void layout_to_searchable_pdf(const fs::path& path, const std::vector<LayoutPage>& pages, const fs::path& out_path,
                              const LayoutPdfOptions& options) {
  std::map<int, const LayoutPage*> index;
  for (const auto& p : pages) index[p.page_number] = &p;
  MergerGuard guard;
  const bool pdf = options.source_is_pdf ? *options.source_is_pdf : source_is_pdf(path);
  if (pdf) pdf_road(path, index, guard.merger, options);
  else picture_road(path, pages, index, guard.merger, options);
  guard.merger.save(out_path);
}

}  // namespace orvanta::textpass
