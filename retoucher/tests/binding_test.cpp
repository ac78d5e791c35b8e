// The editor's road to inkpatch: one table for the process, found beside the
// editor or in its webservice folder, and the host's Tesseract handed over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "inkpatch_binding.hpp"
#include "inkpatch_fixtures.hpp"
#include "orvanta/layout/library_loader.hpp"
#include "orvanta/retoucher/retoucher.hpp"

using namespace orvanta::retoucher;
namespace fs = std::filesystem;

namespace {

fs::path real_library() {
  const char* bin = std::getenv("ORVANTA_BIN_DIR");
  return fs::path(bin ? bin : ".") / "libinkpatch.so";
}

void link_library(const fs::path& dir) {
  fs::create_directories(dir);
  fs::create_symlink(real_library(), dir / "libinkpatch.so");
}

}  // namespace

TEST(InkpatchBinding, OneTableForTheProcess) {
  const auto& a = _inkpatch();
  const auto& b = _inkpatch();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.abi_version, orvanta::inkpatch::INKPATCH_ABI_VERSION);
  EXPECT_EQ(a.boxes_version, orvanta::inkpatch::BOXES_VERSION);
  // The library's own table hands out the same one.
  const auto* api = orvanta_retoucher_api();
  EXPECT_EQ(api->abi_version, RETOUCHER_ABI_VERSION);
  EXPECT_EQ(api->inkpatch(), &a);
}

TEST(InkpatchBinding, FolderLayouts) {
  ASSERT_TRUE(fs::exists(real_library())) << real_library();
  {  // Only in webservice/ beside the editor.
    fixtures::TempDir home;
    link_library(home.path / "webservice");
    detail::InkpatchLoader loader(home.path);
    const auto& api = loader.get();
    EXPECT_EQ(api.abi_version, orvanta::inkpatch::INKPATCH_ABI_VERSION);
    EXPECT_EQ(&loader.get(), &api);
    ASSERT_EQ(loader.search_path().size(), 2u);
    EXPECT_EQ(loader.search_path()[1].filename(), "webservice");
  }
  {  // Nowhere: an error; once the folder appears the next call loads.
    fixtures::TempDir home;
    detail::InkpatchLoader loader(home.path);
    EXPECT_THROW(loader.get(), orvanta::LibraryLoadError);
    EXPECT_EQ(loader.search_path().size(), 1u);
    link_library(home.path / "webservice");
    EXPECT_NO_THROW(loader.get());
    EXPECT_EQ(loader.search_path().size(), 2u);
  }
  {  // A file that does not load is an error at once, not a reason to look on.
    fixtures::TempDir home;
    fixtures::write_text(home.path / "libinkpatch.so", "not a library");
    link_library(home.path / "webservice");
    detail::InkpatchLoader loader(home.path);
    try {
      loader.get();
      FAIL() << "a broken library loaded";
    } catch (const orvanta::LibraryLoadError& e) {
      EXPECT_NE(std::string(e.what()).find("libinkpatch.so"), std::string::npos) << e.what();
    }
  }
}

TEST(InkpatchBinding, HandsTheHostsTesseractToInkpatch) {
  fixtures::TempDir home;
  link_library(home.path);
  const auto& api = _inkpatch();
  const std::string before = api.tesseract_cmd();
  const fs::path tess = home.path / "tesseract";
  fixtures::write_text(tess, "#!/bin/sh\n");

  set_tesseract_path((home.path / "missing").string());
  detail::InkpatchLoader({home.path}).get();
  EXPECT_EQ(api.tesseract_cmd(), before);  // a path that names nothing is not handed over

  set_tesseract_path(tess.string());
  detail::InkpatchLoader({home.path}).get();
  EXPECT_EQ(api.tesseract_cmd(), tess.string());

  // Once loaded, the handle hands on a path changed later at its next use;
  // a path that names nothing is passed over there too.
  const fs::path moved = home.path / "moved-tesseract";
  fixtures::write_text(moved, "#!/bin/sh\n");
  set_tesseract_path(moved.string());
  EXPECT_EQ(&_inkpatch(), &api);
  EXPECT_EQ(api.tesseract_cmd(), moved.string());
  set_tesseract_path((home.path / "gone").string());
  _inkpatch();
  EXPECT_EQ(api.tesseract_cmd(), moved.string());

  api.set_tesseract_cmd(before);
  set_tesseract_path("");
}
