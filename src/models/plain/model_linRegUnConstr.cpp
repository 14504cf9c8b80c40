/*
 * Exposes the linear regression with unconstrained beta to R as an Rcpp module.
 */
#include "model_linRegUnConstr.hpp"
#include "../common/module.hpp"

RCPP_MODULE(stan_fit4linRegUnConstr_mod) {
  velmora::define_sampler_class<
      model_linRegUnConstr_namespace::model_linRegUnConstr>(
      "model_linRegUnConstr");
}
