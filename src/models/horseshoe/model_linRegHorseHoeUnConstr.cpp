/*
 * Exposes the horseshoe regression with signed beta to R as an Rcpp module.
 */
#include "model_linRegHorseHoeUnConstr.hpp"
#include "../common/module.hpp"

RCPP_MODULE(stan_fit4linRegHorseHoeUnConstr_mod) {
  velmora::define_sampler_class<
      model_linRegHorseHoeUnConstr_namespace::model_linRegHorseHoeUnConstr>(
      "model_linRegHorseHoeUnConstr");
}
