/*
 * Exposes the model with unconstrained coefficients to R as an Rcpp module.
 */
#include "model_linRegUnConstrXU.hpp"
#include "../common/module.hpp"

RCPP_MODULE(stan_fit4linRegUnConstrXU_mod) {
  velmora::define_sampler_class<
      model_linRegUnConstrXU_namespace::model_linRegUnConstrXU>(
      "model_linRegUnConstrXU");
}
