// retoucher: the page editor window. The desktop program loads the library by
// name when the user first opens the editor.
#pragma once

#include <QString>

#include <string>

class QDialog;
class QWidget;

namespace orvanta::inkpatch {
struct InkpatchApi;
}

namespace orvanta::retoucher {

inline constexpr int RETOUCHER_ABI_VERSION = 3;

struct RetoucherApi {
  int abi_version;
  // inkpatch's table, loaded on first use; throws orvanta::LibraryLoadError
  // when it cannot be loaded.
  const inkpatch::InkpatchApi* (*inkpatch)();
  // The host program's Tesseract executable, which inkpatch then uses too.
  void (*set_tesseract_cmd)(const std::string& path);
  // A new editor window on `src` (none: an empty window), not yet shown.
  // `save_dir`: the folder the save dialog proposes (empty: the source's).
  QDialog* (*make_editor)(const QString& src, QWidget* parent, const QString& lang, const QString& save_dir);
  // The editor as a program of its own: the first argument is the document.
  int (*run_standalone)(int argc, char** argv);
};

}  // namespace orvanta::retoucher

extern "C" const orvanta::retoucher::RetoucherApi* orvanta_retoucher_api();
