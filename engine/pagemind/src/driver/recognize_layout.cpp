#include "driver/recognize_layout.hpp"

#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/docbase/pdf.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/page_resolution.hpp"
#include "orvanta/layout/picture_file.hpp"
#include "orvanta/layout/source_file.hpp"
#include "orvanta/neuroread/neuroread.hpp"
#include "driver/blank_page.hpp"
#include "driver/damage_notice.hpp"
#include "driver/engine_setup.hpp"
#include "driver/page_pool.hpp"
#include "driver/text_layer_choice.hpp"
#include "textlayer/garbled.hpp"
#include "textlayer/page_assembly.hpp"
#include "pipeline/process_image.hpp"
#include "positioned/normalize_document.hpp"
#include "settings/engine_settings.hpp"
#include "tables/tesseract_ocr.hpp"
#include "tesseract/orientation.hpp"
#include "tesseract/scaling.hpp"
#include "tesseract/told_dpi.hpp"

namespace orvanta::pagemind {

namespace {

// The engine's own lock: progress calls come one at a time, whatever thread
// finished the page.
std::mutex& progress_lock() {
  static std::mutex mu;
  return mu;
}

// What one call shares with its page tasks. The tasks hold it through a
// shared pointer, so a task still running when the call has ended (by a
// failure or a cancel) works on its own copies and reports to nobody.
struct CallState {
  RecognizeOptions opts;  // callbacks copied: the caller's object may be gone
  int total = 0;
  std::mutex mu;
  std::condition_variable cv;
  int handled = 0;
  int outstanding = 0;
  bool ended = false;
  std::exception_ptr error;
  std::map<int, LayoutPage> pages;

  bool is_ended() {
    std::lock_guard lk(mu);
    return ended;
  }
  void end() {
    std::lock_guard lk(mu);
    ended = true;
  }
};

// Counts a handled page and tells the caller: progress under the engine's
// lock, then on_page (recognised pages only) outside it.
void report(CallState& st, int index, const LayoutPage* page) {
  {
    std::lock_guard plk(progress_lock());
    int handled;
    {
      std::lock_guard lk(st.mu);
      if (st.ended) return;
      handled = ++st.handled;
    }
    if (st.opts.progress) st.opts.progress(handled, st.total);
  }
  if (page && st.opts.on_page && !st.is_ended()) st.opts.on_page(index, *page);
}

RecognizeOptions with_stage_guard(const std::shared_ptr<CallState>& st) {
  RecognizeOptions o = st->opts;
  if (o.stage_cb) {
    std::weak_ptr<CallState> weak = st;
    o.stage_cb = [weak](const std::string& t) {
      auto s = weak.lock();
      if (s && !s->is_ended()) s->opts.stage_cb(t);
    };
  }
  return o;
}

// Tells the caller, whose callback may fail like any other.
void tell(const RecognizeOptions& o, const std::string& text) {
  if (o.notice) o.notice(text);
}

// The first picture of the file in RGB and the resolution it stands for. A
// picture far beyond the page steps' pixel cap is read reduced from the
// start (its resolution reduced with it), or only the part that holds ink; a
// picture that does not decode to its end is still read (what is missing
// comes out white or grey), and the caller is told the file is damaged, as it
// is told of frames left unread.
struct ReadPicture {
  DecodedPicture pic;
  int dpi = PDF_RENDER_DPI;
};

ReadPicture read_picture(const std::string& path, const RecognizeOptions& o) {
  const std::string name = std::filesystem::path(path).filename().string();
  require_regular_file(path);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) throw std::runtime_error("Не удалось прочитать файл «" + name + "»");
  if (bytes.empty()) throw std::runtime_error("Файл пуст: «" + name + "»");
  ReadPicture r;
  try {
    r.pic = decode_picture(bytes, whole_decode_pixels(engine_settings().MAX_RENDER_MPX), false, name);
  } catch (const cv::Exception&) {
    // A decoder's failure is the file's damage, never the program's own.
    throw std::runtime_error(damaged_file(name) + "изображение не читается");
  }
  if (r.pic.image.empty()) {
    if (!r.pic.info.format.empty()) throw std::runtime_error(damaged_file(name) + "изображение не читается");
    throw std::runtime_error("Не удалось открыть изображение «" + name + "»: это не PDF и не картинка известного вида");
  }
  if (r.pic.damaged) tell(o, damaged_picture_notice(name));
  if (r.pic.info.frames > 1) tell(o, frames_notice(name, r.pic.info.frames));
  if (r.pic.reduced_by > 1) r.dpi = std::max(36, PDF_RENDER_DPI / r.pic.reduced_by);
  return r;
}

// Whether a picture read reduced shows marks (letters, mostly) too small to
// read; a blank one has nothing to lose.
bool marks_too_small(const cv::Mat& image) {
  const int h = typical_mark_height(image);
  return h > 0 && h < SMALL_MARK_PX;
}

// Said once per call when the neural engine asked for is not there: every
// page is then read by Tesseract alone.
void tell_engine_fallback(const RecognizeOptions& o) {
  if (o.engine != "onnx" && o.engine != "hybrid") return;
  if (neuroread::is_available()) return;
  tell(o, "Нейросетевой движок недоступен — документ распознаётся только движком Tesseract.");
}

void warm_up_neural_engine(const std::string& engine) {
  if (engine != "onnx" && engine != "hybrid") return;
  try {
    if (neuroread::is_available()) neuroread::warmup();
  } catch (const std::exception&) {
    // The first page makes the engine itself; a failed warm-up costs only time.
  }
}

// Takes a page permit, giving up when the call has already failed.
bool acquire_permit(CallState& st) {
  auto& sem = detail::INFLIGHT();
  for (;;) {
    if (sem.try_acquire_for(std::chrono::milliseconds(50))) return true;
    std::lock_guard lk(st.mu);
    if (st.error) return false;
  }
}

struct PermitGuard {
  ~PermitGuard() { detail::INFLIGHT().release(); }
};

// Ends the call on every way out: pages queued on the pool and not started
// are withdrawn (their permits given back); running ones finish on their own
// state and report to nobody.
struct EndGuard {
  std::shared_ptr<CallState> st;
  std::vector<PoolFuturePtr> futures;
  ~EndGuard() {
    st->end();
    for (auto& f : futures)
      if (f->cancel()) detail::INFLIGHT().release();
  }
};

std::vector<LayoutPage> recognize_pdf(const std::string& path, const std::shared_ptr<CallState>& st) {
  const RecognizeOptions& o = st->opts;
  auto doc = docbase::open_pdf(path);
  const int count = doc->page_count();
  const int limit = o.max_pages > 0 ? std::min(count, o.max_pages) : count;
  st->total = count;
  const bool pooled = page_slots() > 1;
  const RecognizeOptions task_opts = with_stage_guard(st);
  std::unique_ptr<TableOcrSource> doc_ocr;
  if (!pooled) doc_ocr = std::make_unique<TesseractTableOcr>(o.lang);
  const bool doc_garbled = _doc_layer_is_garbled(*doc, o.use_text_layer, o.max_pages);
  // Cells of tables on text-layer pages are read by one source per document;
  // those pages are built here, on the thread that owns the document.
  std::unique_ptr<TableOcrSource> layer_ocr;

  // Pages drawn from damaged data, and pages that could not be read at all
  // (each stands in the result as a placeholder page).
  DamageReport damage;
  damage.name = std::filesystem::path(path).filename().string();
  // What reading a page met on its way: damage, a drawing stopped at its
  // time budget.
  auto note = [&damage](int i, docbase::Page& page) {
    if (page.damaged()) damage.damaged.push_back(i + 1);
    if (page.broken()) damage.broken.push_back(i + 1);
    if (page.timed_out()) damage.timed_out.push_back(i + 1);
  };
  auto keep = [&st](int i, const LayoutPage& p) {
    {
      std::lock_guard lk(st->mu);
      st->pages[i] = p;
    }
    report(*st, i, &p);
  };
  EndGuard guard{st, {}};
  for (int i = 0; i < limit; ++i) {
    if (o.skip.count(i)) {
      report(*st, i, nullptr);
      continue;
    }
    docbase::Page* page = nullptr;
    try {
      page = &(*doc)[i];
    } catch (const docbase::PdfError& e) {
      damage.unreadable.push_back(i + 1);
      std::fprintf(stderr, "page %d not read: %s\n", i + 1, e.what());
      keep(i, unreadable_page(i + 1));
      continue;
    }
    bool layer = false;
    try {
      layer = _use_text_layer_path(*page, o.use_text_layer, doc_garbled);
    } catch (const docbase::PdfError& e) {
      std::fprintf(stderr, "text layer of page %d not read: %s\n", i + 1, e.what());
    }
    if (layer) {
      if (!doc_ocr && !layer_ocr) layer_ocr = std::make_unique<TesseractTableOcr>(o.lang);
      std::optional<std::vector<Element>> elements;
      try {
        elements = _process_pdf_page_textlayer(*page, doc_ocr ? doc_ocr.get() : layer_ocr.get());
      } catch (const docbase::PdfError& e) {
        // The layer's road draws the page at full resolution: a page too
        // large for that, or one whose drawing fails, is read from its image.
        std::fprintf(stderr, "text layer of page %d not used: %s\n", i + 1, e.what());
      }
      if (elements) {
        note(i, *page);
        keep(i, detail::textlayer_page_record(*page, std::move(*elements)));
        continue;
      }
    }
    // A page that no resolution within the cap would let anyone read is not
    // drawn at all: it stands as a page saying so.
    if (page_too_large(page->rect().width(), page->rect().height(), PDF_RENDER_DPI,
                       engine_settings().MAX_RENDER_MPX)) {
      damage.too_large.push_back(i + 1);
      keep(i, too_large_page(i + 1, page->rect().width(), page->rect().height()));
      continue;
    }
    if (!acquire_permit(*st)) break;
    cv::Mat image;
    int dpi = 0;
    try {
      const auto r = page->rect();
      // The resolution of the page's own scan, asked only of pages that are
      // drawn small or reduced; a page whose images cannot be measured
      // counts as having none.
      const auto scan_dpi = [page] {
        try {
          return page->image_dpi();
        } catch (const docbase::PdfError&) {
          return 0.0;
        }
      };
      const PageResolution res =
          page_resolution(r.width(), r.height(), PDF_RENDER_DPI, engine_settings().MAX_RENDER_MPX, scan_dpi);
      image = page->render_image(res.draw_dpi);
      dpi = res.record_dpi;
      if (res.reduced && marks_too_small(image)) damage.reduced.push_back(i + 1);
    } catch (const docbase::PdfError& e) {
      detail::INFLIGHT().release();
      damage.unreadable.push_back(i + 1);
      std::fprintf(stderr, "page %d not drawn: %s\n", i + 1, e.what());
      keep(i, unreadable_page(i + 1, page->rect().width(), page->rect().height()));
      continue;
    } catch (...) {
      detail::INFLIGHT().release();
      throw;
    }
    note(i, *page);
    if (!pooled) {
      PermitGuard permit;
      LayoutPage p = _ocr_page(image, dpi, i, doc_ocr.get(), task_opts);
      {
        std::lock_guard lk(st->mu);
        st->pages[i] = p;
      }
      report(*st, i, &p);
      continue;
    }
    {
      std::lock_guard lk(st->mu);
      ++st->outstanding;
    }
    auto task = [st, image, dpi, i, task_opts]() -> std::any {
      PermitGuard permit;
      try {
        if (!st->is_ended()) {
          LayoutPage p = _ocr_page(image, dpi, i, &_thread_local_ocr(task_opts.lang), task_opts);
          {
            std::lock_guard lk(st->mu);
            st->pages[i] = p;
          }
          report(*st, i, &p);
        }
      } catch (...) {
        std::lock_guard lk(st->mu);
        if (!st->error) st->error = std::current_exception();
      }
      {
        std::lock_guard lk(st->mu);
        --st->outstanding;
      }
      st->cv.notify_all();
      return {};
    };
    guard.futures.push_back(_page_pool().submit(o.page_priority, std::move(task)));
  }
  if (pooled) {
    std::unique_lock lk(st->mu);
    st->cv.wait(lk, [&] { return st->outstanding == 0 || st->error; });
    if (st->error) std::rethrow_exception(st->error);
  }
  // Repair may happen while the pages are read, so the file is asked last.
  damage.repaired = doc->was_repaired();
  damage.tree_claim = doc->page_tree_claim();
  damage.pages_found = count;
  if (auto text = damage_notice(damage)) tell(o, *text);
  if (auto text = too_large_notice(damage)) tell(o, *text);
  if (auto text = timed_out_notice(damage)) tell(o, *text);
  if (auto text = reduced_notice(damage)) tell(o, *text);
  std::vector<LayoutPage> out;
  std::lock_guard lk(st->mu);
  for (auto& [i, p] : st->pages) out.push_back(std::move(p));
  return out;
}

std::vector<LayoutPage> recognize_picture(const std::string& path, const std::shared_ptr<CallState>& st) {
  const RecognizeOptions& o = st->opts;
  st->total = 1;
  EndGuard guard{st, {}};
  if (o.skip.count(0)) {
    report(*st, 0, nullptr);
    return {};
  }
  ReadPicture read = read_picture(path, o);
  auto [image, dpi] = _cap_image_mpx(read.pic.image, read.dpi);
  // Read at less than half its stored size each way, with its marks come out
  // too small to read, a picture may have lost its print; the blank canvas
  // around its ink does not count.
  if (double(read.pic.area.width) > READ_REDUCTION * image.cols && marks_too_small(image))
    tell(o, reduced_picture_notice(std::filesystem::path(path).filename().string(), read.pic.info.width,
                                   read.pic.info.height, image.cols, image.rows));
  read.pic.image.release();  // the page steps hold the capped picture only
  std::tie(image, dpi) = _upscale_small_image(image, dpi);
  const std::optional<int> told_dpi = read.pic.info.camera ? std::optional<int>(_camera_told_dpi(dpi)) : std::nullopt;
  TesseractTableOcr ocr(o.lang);
  LayoutPage p = _ocr_page(image, dpi, 0, &ocr, with_stage_guard(st), told_dpi);
  report(*st, 0, &p);
  return {std::move(p)};
}

}  // namespace

LayoutPage _ocr_page(const cv::Mat& image, int dpi, int index, TableOcrSource* ocr, const RecognizeOptions& o,
                     std::optional<int> told_dpi) {
  // A blank sheet has nothing to read: no Tesseract pass is spent on it.
  if (_is_blank_page(image, dpi)) {
    LayoutPage p;
    p.page_number = index + 1;
    p.width_px = image.cols;
    p.height_px = image.rows;
    p.dpi = dpi;
    return p;
  }
  const GatedOrientation g = _auto_orient_gated(image);
  PageMeta meta;
  meta.osd_pending = g.pending;
  meta.told_dpi = told_dpi;
  auto [elements, flow] = _process_image(g.image, o.lang, dpi, ocr, o.do_preprocess, o.engine, &meta, o.stage_cb);
  LayoutPage p;
  p.page_number = index + 1;
  p.elements = std::move(elements);
  p.width_px = g.image.cols;
  p.height_px = g.image.rows;
  p.dpi = dpi;
  p.flow = flow;
  p.rotation = meta.rotation.value_or(g.angle);
  p.skew_deg = meta.skew_deg.value_or(0.0);
  p.sheet = meta.sheet.value_or(BoxI{});
  p.sheet_corners = meta.sheet_corners.value_or(QuadI{});
  return p;
}

std::vector<LayoutPage> recognize_layout(const std::string& path, const RecognizeOptions& options) {
  (void)detail::TESSERACT_DIR();
  auto st = std::make_shared<CallState>();
  st->opts = options;
  warm_up_neural_engine(options.engine);
  tell_engine_fallback(options);
  const bool pdf = options.source_is_pdf ? *options.source_is_pdf : source_is_pdf(path);
  std::vector<LayoutPage> pages = pdf ? recognize_pdf(path, st) : recognize_picture(path, st);
  if (!options.skip_doc_norm) _normalize_document(pages);
  return pages;
}

}  // namespace orvanta::pagemind
