# The shape every model's module has: one class, named after the model, with
# the three-argument constructor and fifteen methods.
method_shapes <- data.frame(
  name = c("call_sampler", "param_names", "param_names_oi", "param_fnames_oi",
           "param_dims", "param_dims_oi", "update_param_oi", "param_oi_tidx",
           "grad_log_prob", "log_prob", "unconstrain_pars", "constrain_pars",
           "num_pars_unconstrained", "unconstrained_param_names",
           "constrained_param_names"),
  nargs = c(1, 0, 0, 0, 0, 0, 1, 1, 2, 3, 1, 1, 0, 2, 2),
  const = c(FALSE, TRUE, TRUE, TRUE, TRUE, TRUE, FALSE, FALSE, FALSE, FALSE,
            FALSE, FALSE, FALSE, FALSE, FALSE))

# The boot function itself, as R's dynamic lookup finds it.
boot <- function(model) {
  .Call(paste0("_rcpp_module_boot_", Velmora:::module_name(model)),
        PACKAGE = "Velmora")
}

for (model in all_models) {
  test_that(paste(model, "boots a module with one class of its name"), {
    # The cached class first: every later boot registers the methods again.
    class <- model_class(model)
    expect_length(class@constructors, 1)
    expect_identical(class@constructors[[1]]$nargs, 3L)
    expect_length(class@fields, 0)
    expect_identical(class@docstring, "")
    expect_setequal(names(class@methods), method_shapes$name)
    for (i in seq_len(nrow(method_shapes))) {
      method <- class@methods[[method_shapes$name[i]]]
      expect_identical(method$nargs, as.integer(method_shapes$nargs[i]),
                       info = method_shapes$name[i])
      expect_identical(method$const, method_shapes$const[i],
                       info = method_shapes$name[i])
    }

    module <- boot(model)
    expect_identical(.Call(Rcpp:::Module__name, module),
                     Velmora:::module_name(model))
    expect_identical(.Call(Rcpp:::Module__functions_names, module),
                     character(0))
    expect_identical(names(.Call(Rcpp:::Module__classes_info, module)), model)
  })
}

test_that("booting again hands out the same module object", {
  first <- boot("model_linReg")
  gc()
  again <- boot("model_linReg")
  expect_identical(first, again)
  expect_identical(names(.Call(Rcpp:::Module__classes_info, again)),
                   "model_linReg")
})

test_that("the library registers no routine and keeps dynamic lookup", {
  dll <- getLoadedDLLs()[["Velmora"]]
  expect_true(all(lengths(getDLLRegisteredRoutines(dll)) == 0))
  expect_true(unclass(dll)[["dynamicLookup"]])
  for (model in all_models) {
    symbol <- paste0("_rcpp_module_boot_", Velmora:::module_name(model))
    expect_true(is.loaded(symbol, PACKAGE = "Velmora"), info = symbol)
  }
})
