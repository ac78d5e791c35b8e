#include "inkpatch_binding.hpp"

#include <atomic>

#include "orvanta/layout/library_loader.hpp"

namespace orvanta::retoucher {

namespace fs = std::filesystem;

namespace {

std::mutex g_tess_mu;
std::string g_tess_path;
// Counts the changes of the path, so a handle already loaded learns of each
// one on its next use without a lock on every call.
std::atomic<unsigned long> g_tess_changes{0};

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

void set_tesseract_path(const std::string& path) {
  std::lock_guard lock(g_tess_mu);
  g_tess_path = path;
  g_tess_changes.fetch_add(1, std::memory_order_release);
}

std::string tesseract_path() {
  std::lock_guard lock(g_tess_mu);
  return g_tess_path;
}

namespace detail {

InkpatchLoader::InkpatchLoader(fs::path home) : home_(std::move(home)) { dirs_.push_back(home_); }

const inkpatch::InkpatchApi& InkpatchLoader::get() {
  std::lock_guard lock(mu_);
  if (api_) return *api_;
  const std::string tess = tesseract_path();
  const std::string file = library_file_name("inkpatch");
  auto find = [&]() -> const fs::path* {
    for (const auto& d : dirs_)
      if (path_exists(d / file)) return &d;
    return nullptr;
  };
  const fs::path* dir = find();
  if (!dir) {
    std::error_code ec;
    fs::path web = fs::weakly_canonical(home_, ec) / "webservice";
    if (ec) web = home_ / "webservice";
    bool listed = false;
    for (const auto& d : dirs_) listed = listed || d == web;
    if (!listed && fs::is_directory(web, ec)) dirs_.push_back(web);
    dir = find();
  }
  if (!dir)
    throw LibraryLoadError("Не найден модуль правки страниц " + file + " (искали в " + home_.string() +
                           " и в папке webservice рядом)");
  const auto* api = static_cast<const inkpatch::InkpatchApi*>(load_library_api("inkpatch", *dir));
  if (api->abi_version != inkpatch::INKPATCH_ABI_VERSION)
    throw LibraryLoadError("Модуль правки страниц другой версии (" + std::to_string(api->abi_version) +
                           ", нужна " + std::to_string(inkpatch::INKPATCH_ABI_VERSION) + ")");
  if (!tess.empty() && path_exists(tess)) api->set_tesseract_cmd(tess);
  api_ = api;
  return *api_;
}

}  // namespace detail

namespace {

// Hands inkpatch the path set last, when it changed since `handed` was taken.
void hand_tesseract_path(const inkpatch::InkpatchApi& api, std::atomic<unsigned long>& handed) {
  const unsigned long now = g_tess_changes.load(std::memory_order_acquire);
  if (handed.load(std::memory_order_acquire) == now) return;
  std::lock_guard lock(g_tess_mu);
  // A path that names nothing leaves inkpatch's own as it is, as at the load.
  if (!g_tess_path.empty() && path_exists(g_tess_path)) api.set_tesseract_cmd(g_tess_path);
  handed.store(g_tess_changes.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace

const inkpatch::InkpatchApi& _inkpatch() {
  // One process-wide handle; the first successful load is kept for good. The
  // host may change its Tesseract after that (an engine update puts it
  // elsewhere): every call hands on the path set last.
  static std::atomic<const inkpatch::InkpatchApi*> loaded{nullptr};
  static std::atomic<unsigned long> handed{0};
  if (const auto* api = loaded.load(std::memory_order_acquire)) {
    hand_tesseract_path(*api, handed);
    return *api;
  }
  static detail::InkpatchLoader loader(module_dir());
  const auto& api = loader.get();
  loaded.store(&api, std::memory_order_release);
  hand_tesseract_path(api, handed);
  return api;
}

}  // namespace orvanta::retoucher
