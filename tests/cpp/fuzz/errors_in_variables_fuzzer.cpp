// libFuzzer target of the errors-in-variables models: model_linRegXU and
// model_linRegUnConstrXU.
#include "models/errors_in_variables/model_linRegXU.hpp"
#include "models/errors_in_variables/model_linRegUnConstrXU.hpp"
#include "fuzz/fuzzed_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The data items in the order the models read them.
  static const std::vector<velmora_fuzz::item> items
      = {{"N", true, {}},
         {"K", true, {}},
         {"K1", true, {}},
         {"y", false, {"N"}},
         {"yUncertainty", false, {"N"}},
         {"xUncertaintyMatrix", false, {"N", "K"}},
         {"X", false, {"N", "K"}}};
  return velmora_fuzz::fuzz_pair<
      model_linRegXU_namespace::model_linRegXU,
      model_linRegUnConstrXU_namespace::model_linRegUnConstrXU>(data, size,
                                                                items);
}
