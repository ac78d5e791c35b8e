// One MuPDF context per thread, cloned from a process-wide base context.
#include <cstdio>
#include <mutex>
#include <new>

#include "mupdf.hpp"

namespace orvanta::docbase::detail {
namespace {

// MuPDF's own lock set. Allocated once and never freed: MuPDF may still take
// a lock from a thread that ends after static objects have gone.
std::mutex* lock_set() {
  static std::mutex* locks = new std::mutex[FZ_LOCK_MAX];
  return locks;
}

void lock_fn(void*, int lock) { lock_set()[lock].lock(); }
void unlock_fn(void*, int lock) { lock_set()[lock].unlock(); }

thread_local long t_problems = 0;

// MuPDF writes warnings and errors to standard error by default. Its errors
// reach callers as exceptions instead; what it only reports (a content stream
// that is missing, data cut short) is counted per thread, so that a page drawn
// from damaged data can be told apart from a whole one.
void quiet(void*, const char*) { ++t_problems; }

void silence(fz_context* ctx) {
  fz_set_warning_callback(ctx, quiet, nullptr);
  fz_set_error_callback(ctx, quiet, nullptr);
}

}  // namespace
}  // namespace orvanta::docbase::detail

// A font can be shared by documents open on different threads: the resource
// store hands one document's font to another whose font dictionary reads the
// same (inline dictionaries compare by value), and the standard fonts are
// shared by every context. MuPDF fills a font's table of glyph boxes on the
// first use of each glyph, without a lock, so two threads drawing with one
// font could allocate a block of the table twice (one is lost) or read a
// block the other has just allocated and not yet initialised, and crash.
// The library is linked with every call to fz_bound_glyph routed here, where
// one lock orders them. Recursive, because bounding a glyph of a Type 3 font
// runs the glyph's own drawing, which may bound glyphs again.
extern "C" fz_rect __real_fz_bound_glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm);

extern "C" [[gnu::visibility("hidden")]] fz_rect __wrap_fz_bound_glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm) {
  static std::recursive_mutex* const bounds = new std::recursive_mutex;  // outlives threads, like the lock set
  bounds->lock();
  fz_rect r = fz_empty_rect;
  fz_try(ctx) { r = __real_fz_bound_glyph(ctx, font, gid, trm); }
  fz_always(ctx) { bounds->unlock(); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return r;
}

namespace orvanta::docbase::detail {
namespace {

// The base context lives as long as the process: contexts cloned from it on
// other threads may outlive any static object.
fz_context* base_ctx() {
  static fz_context* base = [] {
    static fz_locks_context locks{nullptr, lock_fn, unlock_fn};
    fz_context* ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
    if (!ctx) throw PdfError("Не удалось запустить библиотеку PDF");
    silence(ctx);
    volatile bool failed = false;
    fz_try(ctx) { fz_register_document_handlers(ctx); }
    fz_catch(ctx) { failed = true; }
    if (failed) throw PdfError("Не удалось запустить библиотеку PDF");
    return ctx;
  }();
  return base;
}

fz_context* new_clone() {
  fz_context* ctx = fz_clone_context(base_ctx());
  if (!ctx) throw std::bad_alloc();
  silence(ctx);
  return ctx;
}

// Set once this thread's context has been dropped at thread exit; a late user
// on that thread (an object destroyed after the thread's own locals) gets a
// context of its own that is left to the process end.
thread_local bool t_ctx_gone = false;

struct ThreadCtx {
  fz_context* ctx = nullptr;
  ~ThreadCtx() {
    if (ctx) fz_drop_context(ctx);
    ctx = nullptr;
    t_ctx_gone = true;
  }
};

}  // namespace

fz_context* mu_ctx() {
  if (t_ctx_gone) {
    thread_local fz_context* late = new_clone();
    return late;
  }
  thread_local ThreadCtx tc;
  if (!tc.ctx) tc.ctx = new_clone();
  return tc.ctx;
}

long mu_problems(fz_context* ctx) {
  fz_flush_warnings(ctx);
  return t_problems;
}

void throw_caught(fz_context* ctx, const std::string& what) {
  const char* msg = fz_caught_message(ctx);
  raise_pdf(fz_caught(ctx), msg ? msg : "", what);
}

void raise_pdf(int code, const std::string& message, const std::string& what) {
  if (code == FZ_ERROR_MEMORY) throw std::bad_alloc();
  if (!message.empty()) std::fprintf(stderr, "%s: %s\n", what.c_str(), message.c_str());
  throw PdfError(what);
}

fz_matrix page_origin(const fz_rect& bounds) { return fz_translate(-bounds.x0, -bounds.y0); }

}  // namespace orvanta::docbase::detail
