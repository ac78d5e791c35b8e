#include "orvanta/textpass/textpass.hpp"

extern "C" const orvanta::textpass::TextpassApi* orvanta_textpass_api() {
  static const orvanta::textpass::TextpassApi api{1};
  return &api;
}
