// ruleframe engine library: public entries.
#pragma once

namespace orvanta::ruleframe {

struct RuleframeApi {
  int abi_version;
};

}  // namespace orvanta::ruleframe

extern "C" const orvanta::ruleframe::RuleframeApi* orvanta_ruleframe_api();
