#include "inkpatch_binding.hpp"

#include <atomic>

#include "orvanta/layout/library_loader.hpp"

namespace orvanta::retoucher {

namespace fs = std::filesystem;

namespace {

std::mutex g_tess_mu;
std::string g_tess_path;

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

void set_tesseract_path(const std::string& path) {
  std::lock_guard lock(g_tess_mu);
  g_tess_path = path;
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

const inkpatch::InkpatchApi& _inkpatch() {
  // One process-wide handle; the first successful load is kept for good.
  static std::atomic<const inkpatch::InkpatchApi*> loaded{nullptr};
  if (const auto* api = loaded.load(std::memory_order_acquire)) return *api;
  static detail::InkpatchLoader loader(module_dir());
  const auto& api = loader.get();
  loaded.store(&api, std::memory_order_release);
  return api;
}

}  // namespace orvanta::retoucher
