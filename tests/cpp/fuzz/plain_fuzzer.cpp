// libFuzzer target of the plain models: model_linReg and
// model_linRegUnConstr.
#include "models/plain/model_linReg.hpp"
#include "models/plain/model_linRegUnConstr.hpp"
#include "fuzz/fuzzed_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<velmora_fuzz::item> items
      = {{"N", true, {}},
         {"K", true, {}},
         {"K1", true, {}},
         {"y", false, {"N"}},
         {"yUncertainty", false, {"N"}},
         {"X", false, {"N", "K"}}};
  velmora_fuzz::fuzzed_input in(data, size);
  if (in.flag())
    velmora_fuzz::exercise<model_linReg_namespace::model_linReg>(in, items);
  else
    velmora_fuzz::exercise<
        model_linRegUnConstr_namespace::model_linRegUnConstr>(in, items);
  return 0;
}
