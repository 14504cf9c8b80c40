/*
 * Exposes the simplex-constrained linear regression to R as an Rcpp module.
 */
#include "model_linReg.hpp"
#include "../common/module.hpp"

RCPP_MODULE(stan_fit4linReg_mod) {
  velmora::define_sampler_class<model_linReg_namespace::model_linReg>(
      "model_linReg");
}
