/*
 * Exposes the non-negative horseshoe regression to R as an Rcpp module.
 */
#include "model_linRegHorseHoe.hpp"
#include "../common/module.hpp"

RCPP_MODULE(stan_fit4linRegHorseHoe_mod) {
  velmora::define_sampler_class<
      model_linRegHorseHoe_namespace::model_linRegHorseHoe>(
      "model_linRegHorseHoe");
}
