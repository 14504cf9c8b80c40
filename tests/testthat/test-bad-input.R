# Bad input from R ends in an R error that names the culprit, and the session
# goes on working.

still_works <- function(model) {
  fit <- new_sampler(model)
  expect_true(is.finite(fit$log_prob(rep(0, fit$num_pars_unconstrained()),
                                     TRUE, FALSE)))
}

good_data <- simulate_plain(N = 5L, K = 3L, K1 = 1L)
with_item <- function(name, value) {
  data <- good_data
  data[name] <- list(value)
  data
}
without_item <- function(name) good_data[setdiff(names(good_data), name)]

bad_data <- list(
  list("no data at all", NULL, "variable name=N"),
  list("an unnamed list", unname(good_data), "Expecting a string vector"),
  list("a plain vector", 1:6, "Expecting a string vector"),
  list("N missing", without_item("N"), "variable name=N; base type=int"),
  list("N a double", with_item("N", 5), "int variable contained non-int values"),
  list("N a string", with_item("N", "5"), "variable name=N"),
  list("N NA", with_item("N", NA_integer_),
       "variable=y; dimension size expression=N"),
  list("N negative", with_item("N", -1L), "expression value=-1"),
  list("N huge", with_item("N", .Machine$integer.max),
       "dims declared=(2147483647); dims found=(5)"),
  list("y of the wrong length", with_item("y", 1:3 / 2), "variable name=y"),
  list("y a string", with_item("y", letters[1:5]), "variable name=y"),
  list("y a factor", with_item("y", factor(1:5)), "variable name=y"),
  list("y a list", with_item("y", as.list(1:5)), "variable name=y"),
  list("X transposed", with_item("X", t(good_data$X)), "variable name=X"),
  list("X a vector", with_item("X", as.vector(good_data$X)), "variable name=X"),
  list("X of three dimensions", with_item("X", array(good_data$X, c(5, 3, 1))),
       "variable name=X"),
  list("K1 above K", with_item("K1", 4L),
       "variable=beta; dimension size expression=(K - K1)"),
  list("yUncertainty negative", with_item("yUncertainty", c(0.1, -1, 0, 0, 0)),
       "yUncertainty[2] is -1, but must be greater than or equal to 0"),
  list("yUncertainty NaN", with_item("yUncertainty", c(NaN, 0, 0, 0, 0)),
       "yUncertainty[1] is nan"),
  list("yUncertainty NA", with_item("yUncertainty", c(NA, 0, 0, 0, 0)),
       "yUncertainty[1] is nan")
)

for (model in plain_models) {
  test_that(paste(model, "refuses bad data lists with a clear error"), {
    for (case in bad_data) {
      expect_error(new(model_class(model), case[[2]], 1L, function() NULL),
                   case[[3]], fixed = TRUE, info = case[[1]])
    }
    expect_error(new(model_class(model), good_data, "seed", function() NULL),
                 "Not compatible", info = "a string seed")
    still_works(model)
  })

  test_that(paste(model, "locates data errors at their program line"), {
    expect_error(new(model_class(model), without_item("X"), 1L, function() NULL),
                 paste0("Exception: variable does not exist; processing ",
                        "stage=data initialization; variable name=X; base ",
                        "type=matrix_d  (in '", model, "' at line 7)"),
                 fixed = TRUE)
  })

  test_that(paste(model, "refuses bad arguments to its methods"), {
    fit <- new_sampler(model, good_data)
    n <- fit$num_pars_unconstrained()
    good_inits <- list(beta0 = array(1, 1), beta = c(0.5, 0.5), logsigma = 0)
    calls <- list(
      list(function() fit$log_prob(rep(0, n - 1), TRUE, FALSE),
           "Number of unconstrained parameters does not match"),
      list(function() fit$log_prob(rep(0, n + 1), TRUE, TRUE),
           "Number of unconstrained parameters does not match"),
      list(function() fit$grad_log_prob(rep(0, n - 1), TRUE),
           "Number of unconstrained parameters does not match"),
      list(function() fit$constrain_pars(numeric(0)),
           "Number of unconstrained parameters does not match"),
      list(function() fit$log_prob("a", TRUE, FALSE), "Not compatible"),
      list(function() fit$log_prob(rep(0, n), "yes", FALSE), "Not compatible"),
      list(function() fit$grad_log_prob(NULL, TRUE), "Not compatible"),
      list(function() fit$log_prob(c(NaN, rep(0, n - 1)), TRUE, TRUE),
           "Random variable[1] is nan, but must not be nan!"),
      list(function() fit$log_prob(c(Inf, rep(0, n - 1)), TRUE, FALSE),
           "Location parameter[1] is inf, but must be finite!"),
      list(function() fit$unconstrain_pars(good_inits[-2]),
           "variable beta missing"),
      list(function() fit$unconstrain_pars(modifyList(good_inits,
                                                      list(beta = c(1, 1)))),
           if (model == "model_linReg") "Error transforming variable beta"
           else "variable name=beta"),
      list(function() fit$unconstrain_pars(modifyList(good_inits,
                                                      list(logsigma = 1:2))),
           "variable name=logsigma"),
      list(function() fit$unconstrain_pars("not a list"), "Expecting"),
      list(function() fit$update_param_oi(1:3), "Expecting a string vector"),
      list(function() fit$param_oi_tidx(NULL), "Expecting a string vector"),
      list(function() fit$constrained_param_names("x", NA), "Not compatible"),
      list(function() fit$unconstrained_param_names(NULL, TRUE),
           "Expecting a single value"))
    if (model == "model_linRegUnConstr")
      calls[[11]] <- NULL
    for (i in seq_along(calls)) {
      expect_error(calls[[i]][[1]](), calls[[i]][[2]], fixed = TRUE,
                   info = paste("call", i))
    }
    still_works(model)
  })

  test_that(paste(model, "refuses sampler arguments that rstan cannot use"), {
    fit <- new_sampler(model, good_data)
    nonsense <- list(
      list(list(thin = 0L), "parameter thin (found 0"),
      list(list(thin = 0.5), "parameter thin (found 0"),
      list(list(algorithm = "Fixed_param", thin = -1L), "parameter thin"),
      list(list(algorithm = "Metropolis"), "found Metropolis"),
      list(list(algorithm = "bogus"), "found bogus"),
      list(list(iter = -5L), "parameter iter (found -5"),
      list(list(iter = 10L, warmup = 20L), "parameter warmup (found 20"),
      list(list(method = "optim", algorithm = "bogus"), "found bogus"),
      list(list(method = "variational", iter = -1L), "parameter iter"),
      list(list(control = list(max_treedepth = -1L)), "max_treedepth"),
      list(list(control = list(adapt_delta = 2)), "delta"),
      list(list(seed = "abc"), "lexical cast"),
      list(list(init = list(beta0 = 1)), "variable name=beta0"),
      list(list(init = list(beta0 = array(NaN, 1))),
           "Initialization failed"))
    for (case in nonsense) {
      arguments <- modifyList(list(iter = 20L, refresh = 0L), case[[1]])
      expect_error(fit$call_sampler(arguments), case[[2]], fixed = TRUE,
                   info = deparse(case[[1]]))
    }
    still_works(model)
  })
}
