// libFuzzer target of the plain models: model_linReg and
// model_linRegUnConstr.
#include "models/plain/model_linReg.hpp"
#include "models/plain/model_linRegUnConstr.hpp"
#include "fuzz/fuzzed_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The data items in the order the models read them.
  static const std::vector<velmora_fuzz::item> items
      = {{"N", true, {}},
         {"K", true, {}},
         {"K1", true, {}},
         {"y", false, {"N"}},
         {"yUncertainty", false, {"N"}},
         {"X", false, {"N", "K"}}};
  return velmora_fuzz::fuzz_pair<
      model_linReg_namespace::model_linReg,
      model_linRegUnConstr_namespace::model_linRegUnConstr>(data, size, items);
}
