// libFuzzer target of the horseshoe models: model_linRegHorseHoe and
// model_linRegHorseHoeUnConstr.
#include "models/horseshoe/model_linRegHorseHoe.hpp"
#include "models/horseshoe/model_linRegHorseHoeUnConstr.hpp"
#include "fuzz/fuzzed_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The data items in the order the models read them.
  static const std::vector<velmora_fuzz::item> items
      = {{"N", true, {}},          {"K", true, {}},
         {"K2", true, {}},         {"K1", true, {}},
         {"y", false, {"N"}},      {"yUncertainty", false, {"N"}},
         {"X", false, {"N", "K"}}, {"X2", false, {"N", "K2"}}};
  return velmora_fuzz::fuzz_pair<
      model_linRegHorseHoe_namespace::model_linRegHorseHoe,
      model_linRegHorseHoeUnConstr_namespace::model_linRegHorseHoeUnConstr>(
      data, size, items);
}
