#include "orvanta/pagemind/pagemind.hpp"

extern "C" const orvanta::pagemind::PagemindApi* orvanta_pagemind_api() {
  static const orvanta::pagemind::PagemindApi api{1};
  return &api;
}
