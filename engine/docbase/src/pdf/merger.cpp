// A new PDF assembled from pages copied out of other PDFs.
#include <map>
#include <new>

#include "mupdf.hpp"
#include "orvanta/layout/io_reason.hpp"

namespace orvanta::docbase {

struct PdfMerger::Impl {
  std::mutex mutex;
  pdf_document* out = nullptr;
  // One graft map per source document, so that resources shared by several
  // copied pages (fonts, images) are copied once. A map holds its source
  // document, which keeps it alive after the caller closes it.
  std::map<pdf_document*, pdf_graft_map*> maps;
  std::vector<pdf_document*> held;  // documents opened from bytes, sources of the maps
};

namespace {

[[noreturn]] void raise(int code, const std::string& message, const std::string& what) {
  detail::raise_pdf(code, message, what);
}

// Copies page `from` of `src` to the end of `out`, through the graft map of
// `src`. The caller holds the locks.
void graft(fz_context* ctx, PdfMerger::Impl& m, pdf_document* src, int from, const std::string& what) {
  pdf_graft_map* map = nullptr;
  auto it = m.maps.find(src);
  if (it != m.maps.end()) map = it->second;
  bool created = false;
  volatile bool failed = false;
  volatile int code = 0;
  std::string message;
  fz_var(map);
  fz_var(created);
  fz_try(ctx) {
    if (!map) {
      map = pdf_new_graft_map(ctx, m.out);
      created = true;
    }
    pdf_graft_mapped_page(ctx, map, -1, src, from);
  }
  fz_catch(ctx) {
    failed = true;
    code = fz_caught(ctx);
    message = fz_caught_message(ctx);
  }
  if (created && map) {
    // The map is found again by the source's address, so the source must
    // not go away (and its address be reused) while the map lives.
    try {
      m.held.push_back(pdf_keep_document(ctx, src));
    } catch (...) {
      pdf_drop_document(ctx, src);
      pdf_drop_graft_map(ctx, map);
      throw;
    }
    try {
      m.maps.emplace(src, map);
    } catch (...) {
      pdf_drop_graft_map(ctx, map);
      throw;
    }
  }
  if (failed) raise(code, message, what);
}

}  // namespace

PdfMerger::PdfMerger() : impl_(std::make_unique<Impl>()) {
  fz_context* ctx = detail::mu_ctx();
  volatile bool failed = false;
  volatile int code = 0;
  std::string message;
  fz_try(ctx) { impl_->out = pdf_create_document(ctx); }
  fz_catch(ctx) {
    failed = true;
    code = fz_caught(ctx);
    message = fz_caught_message(ctx);
  }
  if (failed) raise(code, message, "Не удалось создать PDF");
}

PdfMerger::~PdfMerger() { close(); }

void PdfMerger::close() {
  std::lock_guard lock(impl_->mutex);
  fz_context* ctx = nullptr;
  try {
    ctx = detail::mu_ctx();
  } catch (...) {
    return;
  }
  for (auto& [src, map] : impl_->maps) pdf_drop_graft_map(ctx, map);
  impl_->maps.clear();
  for (pdf_document* d : impl_->held) pdf_drop_document(ctx, d);
  impl_->held.clear();
  pdf_drop_document(ctx, impl_->out);
  impl_->out = nullptr;
}

void PdfMerger::append_page(Page& page) {
  Doc& doc = page.doc();
  std::scoped_lock lock(impl_->mutex, doc.impl_->mutex);
  const std::string what = "Не удалось скопировать страницу " + std::to_string(page.index() + 1) + " PDF «" +
                           doc.name() + "»";
  if (!impl_->out) throw PdfError(what + ": выходной документ закрыт");
  if (!doc.impl_->pdf) throw PdfError(what + ": документ закрыт");
  graft(detail::mu_ctx(), *impl_, doc.impl_->pdf, page.index(), what);
}

void PdfMerger::append_pdf_bytes(std::string_view data) {
  std::lock_guard lock(impl_->mutex);
  const std::string what = "Не удалось добавить PDF из памяти";
  if (!impl_->out) throw PdfError(what + ": выходной документ закрыт");
  if (data.empty()) throw PdfError(what + ": нет данных");
  fz_context* ctx = detail::mu_ctx();
  fz_buffer* buf = nullptr;
  fz_stream* stm = nullptr;
  pdf_document* src = nullptr;
  int count = 0;
  int locked = 0;
  volatile bool failed = false;
  volatile int code = 0;
  std::string message;
  fz_var(buf);
  fz_var(stm);
  fz_var(src);
  fz_var(count);
  fz_var(locked);
  fz_try(ctx) {
    buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    stm = fz_open_buffer(ctx, buf);
    src = pdf_open_document_with_stream(ctx, stm);
    locked = pdf_needs_password(ctx, src);
    if (!locked) count = pdf_count_pages(ctx, src);
  }
  fz_always(ctx) {
    fz_drop_stream(ctx, stm);
    fz_drop_buffer(ctx, buf);
  }
  fz_catch(ctx) {
    failed = true;
    code = fz_caught(ctx);
    message = fz_caught_message(ctx);
  }
  if (failed) {
    pdf_drop_document(ctx, src);
    raise(code, message, what);
  }
  if (locked) {
    pdf_drop_document(ctx, src);
    throw PdfError(what + ": PDF защищён паролем");
  }
  try {
    impl_->held.push_back(src);
  } catch (...) {
    pdf_drop_document(ctx, src);
    throw;
  }
  for (int i = 0; i < count; ++i) graft(ctx, *impl_, src, i, what);
}

void PdfMerger::save(const std::filesystem::path& out_path) {
  std::lock_guard lock(impl_->mutex);
  const std::string what = "Не удалось сохранить PDF «" + out_path.string() + "»";
  if (!impl_->out) throw PdfError(what + ": документ закрыт");
  const std::string tmp = out_path.string() + ".tmp";
  fz_context* ctx = detail::mu_ctx();
  volatile bool failed = false;
  volatile int code = 0;
  std::string message;
  fz_try(ctx) {
    pdf_write_options opts = pdf_default_write_options;
    opts.do_compress = 1;
    opts.do_garbage = 1;  // drop objects no copied page refers to
    pdf_save_document(ctx, impl_->out, tmp.c_str(), &opts);
  }
  fz_catch(ctx) {
    failed = true;
    code = fz_caught(ctx);
    message = fz_caught_message(ctx);
  }
  std::error_code ec;
  if (failed) {
    std::filesystem::remove(tmp, ec);
    // The folder tells why in words a user reads; MuPDF's text goes to the log.
    const int err = folder_write_error(out_path.has_parent_path() ? out_path.parent_path().string() : ".");
    raise(code, message, err ? what + ": " + io_reason(err) : what);
  }
  std::filesystem::rename(tmp, out_path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw PdfError(what + ": " + io_reason(ec));
  }
}

}  // namespace orvanta::docbase
