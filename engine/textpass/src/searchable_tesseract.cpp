#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <variant>

#include "orvanta/docbase/pdf.hpp"
#include "orvanta/layout/library_loader.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/source_file.hpp"
#include "orvanta/pagemind/pagemind.hpp"
#include "orvanta/textpass/textpass.hpp"
#include "page_rules.hpp"
#include "picture.hpp"
#include "tess_run.hpp"

namespace fs = std::filesystem;

namespace orvanta::textpass {

namespace {

// What one call shares with its page tasks. The tasks hold it, so a call that
// ends (normally or by a failure) while tasks still run leaves them nothing
// freed to touch; once it has ended they call none of the caller's callbacks.
struct CallState {
  std::string lang;
  int total = 0;
  Progress progress;
  std::function<void(int, const Bytes&)> on_page;
  const pagemind::PagemindApi* pool = nullptr;

  std::mutex prog_lock;  // guards prog_done and serialises progress calls
  int prog_done = 0;
  bool ended = false;    // under prog_lock and under mu

  std::mutex mu;
  std::condition_variable idle;
  int in_on_page = 0;

  void _tick() {
    if (!progress) return;
    std::lock_guard lock(prog_lock);
    if (ended) return;
    ++prog_done;
    progress(prog_done, total);
  }

  void call_on_page(int i, const Bytes& pdf) {
    if (!on_page) return;
    {
      std::lock_guard lock(mu);
      if (ended) return;
      ++in_on_page;
    }
    struct Leave {
      CallState& s;
      ~Leave() {
        std::lock_guard lock(s.mu);
        if (--s.in_on_page == 0) s.idle.notify_all();
      }
    } leave{*this};
    on_page(i, pdf);
  }

  bool has_ended() {
    std::lock_guard lock(mu);
    return ended;
  }

  // The call is over: wait for a callback already running, then let no task
  // call back again.
  void end() {
    {
      std::lock_guard lock(prog_lock);
      ended = true;
    }
    std::unique_lock lock(mu);
    ended = true;
    idle.wait(lock, [&] { return in_on_page == 0; });
  }
};

// What a task's Tesseract run throws once its call has ended.
struct CallEnded : std::runtime_error {
  CallEnded() : std::runtime_error("вызов завершён") {}
};

// Ends the call on every way out. On a failure the call's page tasks must not
// outlive it (they would run on while the caller, or the whole process, goes
// away): tasks not yet started are withdrawn and their permits given back,
// running ones stop their Tesseract child and are waited for.
struct EndGuard {
  std::shared_ptr<CallState> state;
  std::vector<pagemind::PoolFuturePtr> futures;
  ~EndGuard() {
    state->end();
    for (auto& f : futures) {
      if (f->cancel()) {
        state->pool->inflight_release();
        continue;
      }
      try {
        f->result();
      } catch (...) {
        // The call already ends with its own failure (or has succeeded and
        // read every result); what a page task threw changes nothing now.
      }
    }
  }
};

struct DocGuard {
  std::unique_ptr<docbase::Doc> doc;
  ~DocGuard() {
    if (doc) doc->close();
  }
};

struct MergerGuard {
  docbase::PdfMerger merger;
  ~MergerGuard() { merger.close(); }
};

bool holds(const std::optional<PageSet>& set, int i) { return set && !set->empty() && set->count(i); }

// The page task of the pool way: Tesseract on the raster, then the tick and
// on_page; the in-flight permit goes back in every case.
pagemind::PoolTask _mk(std::shared_ptr<CallState> state, int i, cv::Mat image, int eff) {
  return [state = std::move(state), i, image = std::move(image), eff]() mutable -> std::any {
    struct Permit {
      const pagemind::PagemindApi* api;
      ~Permit() { api->inflight_release(); }
    } permit{state->pool};
    cv::Mat raster = std::move(image);
    const auto poll = [&state] {
      if (state->has_ended()) throw CallEnded();
    };
    poll();
    Bytes pdf = tesseract_pdf(raster, state->lang, eff, poll);
    raster.release();
    state->_tick();
    state->call_on_page(i, pdf);
    return pdf;
  };
}

void pdf_road(const fs::path& path, docbase::PdfMerger& merger, const TesseractPdfOptions& o) {
  const auto& api = module_api<pagemind::PagemindApi>("pagemind");
  const bool pooled = api.page_slots() > 1;

  auto state = std::make_shared<CallState>();
  state->lang = o.lang;
  state->progress = o.progress;
  state->on_page = o.on_page;
  state->pool = &api;
  EndGuard ending{state, {}};

  DocGuard guard{docbase::open_pdf(path)};
  auto& doc = *guard.doc;
  int total = doc.page_count();
  if (o.max_pages > 0 && o.max_pages < total) total = o.max_pages;
  state->total = total;

  using Item = std::variant<docbase::Page*, Bytes, pagemind::PoolFuturePtr>;
  std::vector<Item> items;
  for (int i = 1; i <= doc.page_count(); ++i) {
    if (o.max_pages != 0 && i > o.max_pages) break;
    if (holds(o.omit, i)) {
      state->_tick();
      continue;
    }
    docbase::Page* loaded = nullptr;
    try {
      loaded = &doc[i - 1];
    } catch (const docbase::PdfError&) {
      // A page lost from a damaged file keeps its place as an empty sheet.
      LayoutPage sheet;  // an A4 sheet at the render resolution, no text
      sheet.width_px = 2480;
      sheet.height_px = 3508;
      sheet.dpi = PDF_RENDER_DPI;
      Bytes blank = blank_page_bytes(sheet, 85);
      if (pooled) items.emplace_back(std::move(blank));
      else merger.append_pdf_bytes(blank);
      state->_tick();
      continue;
    }
    docbase::Page& page = *loaded;
    if (holds(o.skip, i) && o.load_cached) {
      Bytes cached = o.load_cached(i);
      if (pooled) items.emplace_back(std::move(cached));
      else merger.append_pdf_bytes(cached);
      state->_tick();
      continue;
    }
    const auto rect = page.rect();
    // A page with its own text, and a page too large to draw and read, go in
    // as they are.
    if (page.has_text() ||
        page_too_large(rect.width(), rect.height(), PDF_RENDER_DPI, settings().MAX_RENDER_MPX)) {
      if (pooled) items.emplace_back(&page);
      else merger.append_page(page);
      state->_tick();
      continue;
    }
    if (!pooled) {
      const int eff = _fit_render_dpi(rect.width(), rect.height());
      cv::Mat image = _render_pdf_page(page, eff);
      const Bytes pdf = tesseract_pdf(image, o.lang, eff);
      image.release();
      if (o.on_page) o.on_page(i, pdf);
      merger.append_pdf_bytes(pdf);
      state->_tick();
      continue;
    }
    api.inflight_acquire();
    int eff = 0;
    cv::Mat image;
    try {
      eff = _fit_render_dpi(rect.width(), rect.height());
      image = _render_pdf_page(page, eff);
    } catch (...) {
      api.inflight_release();
      throw;
    }
    auto future = api.page_pool_submit(o.page_priority, _mk(state, i, std::move(image), eff));
    ending.futures.push_back(future);
    items.emplace_back(std::move(future));
  }

  for (auto& item : items) {
    if (auto* page = std::get_if<docbase::Page*>(&item)) merger.append_page(**page);
    else if (auto* bytes = std::get_if<Bytes>(&item)) merger.append_pdf_bytes(*bytes);
    else merger.append_pdf_bytes(std::any_cast<Bytes>(std::get<pagemind::PoolFuturePtr>(item)->result()));
  }
}

void picture_road(const fs::path& path, docbase::PdfMerger& merger, const TesseractPdfOptions& o) {
  PictureFile pic = open_picture(path);
  cv::Mat im = to_rgb(pic.image);
  pic.image.release();
  im = cap_megapixels(im, settings().MAX_RENDER_MPX);
  merger.append_pdf_bytes(tesseract_pdf(im, o.lang, PDF_RENDER_DPI));
  if (o.progress) o.progress(1, 1);
}

}  // namespace

void make_searchable_pdf(const fs::path& path, const fs::path& out_path, const TesseractPdfOptions& options) {
  MergerGuard guard;
  const bool pdf = options.source_is_pdf ? *options.source_is_pdf : source_is_pdf(path);
  if (pdf) pdf_road(path, guard.merger, options);
  else picture_road(path, guard.merger, options);
  guard.merger.save(out_path);
}

}  // namespace orvanta::textpass
