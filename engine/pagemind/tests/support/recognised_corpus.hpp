// A page of the scan-like corpus recognised through the real entry with the
// Tesseract engine, as a user of the default install gets it: once per test
// program, whichever test asks first.
#pragma once

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "driver/recognize_layout.hpp"
#include "scan_corpus.hpp"

namespace orvanta::pagemind::testing {

#if defined(ORVANTA_SCAN_CORPUS_TOOL) && defined(ORVANTA_SCAN_CORPUS_DIR)

inline const LayoutPage& recognised(const std::string& name) {
  static std::mutex mu;
  static std::map<std::string, LayoutPage> done;
  std::lock_guard lk(mu);
  auto it = done.find(name);
  if (it != done.end()) return it->second;
  RecognizeOptions o;
  o.lang = "rus+eng";
  o.engine = "tesseract";
  auto pages = recognize_layout(scan_corpus().page(name).image.string(), o);
  if (pages.size() != 1) throw std::runtime_error("one page expected for " + name);
  return done.emplace(name, std::move(pages.front())).first->second;
}

#endif

}  // namespace orvanta::pagemind::testing
