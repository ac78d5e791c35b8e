#include "orvanta/ruleframe/ruleframe.hpp"

extern "C" const orvanta::ruleframe::RuleframeApi* orvanta_ruleframe_api() {
  static const orvanta::ruleframe::RuleframeApi api{1};
  return &api;
}
