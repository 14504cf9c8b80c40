// libFuzzer target of the horseshoe models: model_linRegHorseHoe and
// model_linRegHorseHoeUnConstr.
#include "models/horseshoe/model_linRegHorseHoe.hpp"
#include "models/horseshoe/model_linRegHorseHoeUnConstr.hpp"
#include "fuzz/fuzzed_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<velmora_fuzz::item> items
      = {{"N", true, {}},          {"K", true, {}},
         {"K2", true, {}},         {"K1", true, {}},
         {"y", false, {"N"}},      {"yUncertainty", false, {"N"}},
         {"X", false, {"N", "K"}}, {"X2", false, {"N", "K2"}}};
  velmora_fuzz::fuzzed_input in(data, size);
  if (in.flag())
    velmora_fuzz::exercise<
        model_linRegHorseHoe_namespace::model_linRegHorseHoe>(in, items);
  else
    velmora_fuzz::exercise<
        model_linRegHorseHoeUnConstr_namespace::model_linRegHorseHoeUnConstr>(
        in, items);
  return 0;
}
