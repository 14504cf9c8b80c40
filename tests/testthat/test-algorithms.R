# Stan's algorithms run end to end on the models from R, through the module
# and through rstan's own front end, and return what rstan returns.

sampler_arguments <- function(...) {
  modifyList(list(iter = 200L, warmup = 100L, chain_id = 1L, seed = 42L,
                  init = "random", method = "sampling", refresh = 0L),
             list(...))
}

expect_draws <- function(draws, fit, iterations, info) {
  expect_identical(names(draws), fit$param_fnames_oi(), info = info)
  expect_true(all(lengths(draws) == iterations), info = info)
  expect_true(all(c("sampler_params", "adaptation_info", "elapsed_time",
                    "return_code", "args", "inits", "mean_pars", "mean_lp__",
                    "test_grad") %in% names(attributes(draws))), info = info)
  expect_identical(attr(draws, "return_code"), 0L, info = info)
  expect_true(all(is.finite(draws[["lp__"]])), info = info)
}

for (model in plain_models) {
  data <- simulate_plain(N = 30L, K = 3L, K1 = 1L,
                         simplex = model == "model_linReg")

  test_that(paste(model, "samples with NUTS under every metric"), {
    fit <- new_sampler(model, data)
    for (metric in c("unit_e", "diag_e", "dense_e"))
      for (adapt in c(TRUE, FALSE)) {
        info <- paste(metric, adapt)
        draws <- fit$call_sampler(sampler_arguments(
          algorithm = "NUTS",
          control = list(metric = metric, adapt_engaged = adapt)))
        expect_draws(draws, fit, 200, info)
        expect_named(attr(draws, "sampler_params"),
                     c("accept_stat__", "stepsize__", "treedepth__",
                       "n_leapfrog__", "divergent__", "energy__"))
        if (adapt)
          expect_match(attr(draws, "adaptation_info"), "Step size", info = info)
      }
  })

  test_that(paste(model, "samples with static HMC and with fixed parameters"), {
    fit <- new_sampler(model, data)
    draws <- fit$call_sampler(sampler_arguments(algorithm = "HMC"))
    expect_draws(draws, fit, 200, "HMC")
    expect_true("int_time__" %in% names(attr(draws, "sampler_params")))

    start <- list(beta0 = array(1, 1), beta = c(0.25, 0.75), logsigma = -1)
    draws <- fit$call_sampler(sampler_arguments(algorithm = "Fixed_param",
                                                iter = 10L, init = start))
    expect_draws(draws, fit, 10, "Fixed_param")
    expect_true(all(draws[["beta[2]"]] == 0.75))
    expect_equal(unique(draws[["betaAll[1]"]]), 1)
  })

  test_that(paste(model, "finds the posterior mode with every optimizer"), {
    fit <- new_sampler(model, data)
    for (algorithm in c("LBFGS", "BFGS", "Newton")) {
      mode <- fit$call_sampler(list(method = "optim", algorithm = algorithm,
                                    seed = 42L, init = "random", refresh = 0L))
      expect_identical(attr(mode, "return_code"), 0L, info = algorithm)
      expect_length(mode$par, length(fit$param_fnames_oi()) - 1)
      upars <- fit$unconstrain_pars(list(
        beta0 = array(mode$par[1], 1), beta = mode$par[2:3],
        logsigma = mode$par[4]))
      gradient <- fit$grad_log_prob(upars, FALSE)
      expect_equal(attr(gradient, "log_prob") + 0, mode$value, tolerance = 1e-4,
                   info = algorithm)
      expect_lt(max(abs(gradient)), 1e-2)
    }
  })

  test_that(paste(model, "runs ADVI with both families and tests gradients"), {
    fit <- new_sampler(model, data)
    for (family in c("meanfield", "fullrank")) {
      file <- tempfile(fileext = ".csv")
      result <- fit$call_sampler(list(method = "variational",
                                      algorithm = family, iter = 2000L,
                                      output_samples = 50L, seed = 42L,
                                      refresh = 0L, sample_file = file))
      expect_identical(attr(result, "return_code"), 0L, info = family)
      draws <- utils::read.csv(file, comment.char = "#")
      expect_identical(nrow(draws), 51L, info = family)
      expect_true(all(c("beta0.1", "logsigma", "rsq") %in% names(draws)))
      unlink(file)
    }
    checked <- fit$call_sampler(list(method = "test_grad", seed = 42L))
    expect_identical(checked$num_failed, 0L)
    expect_true(attr(checked, "test_grad"))
  })

  test_that(paste(model, "works with rstan's sampling, optimizing and vb"), {
    stan_model <- Velmora:::stan_model_of(model)
    extra <- c(data, unused = "ignored")
    fit <- suppressWarnings(rstan::sampling(stan_model, data = extra,
                                            chains = 2, iter = 300, seed = 1,
                                            refresh = 0))
    expect_s4_class(fit, "stanfit")
    expect_identical(dim(as.array(fit))[1:2], c(150L, 2L))
    expect_true(all(c("beta0[1]", "beta[2]", "rsq", "lp__") %in% names(fit)))

    mode <- rstan::optimizing(stan_model, data = data, seed = 1, hessian = TRUE)
    expect_identical(mode$return_code, 0L)
    expect_true(all(is.finite(mode$hessian)))

    approximation <- suppressWarnings(rstan::vb(stan_model, data = data,
                                                seed = 1, refresh = 0,
                                                output_samples = 100))
    expect_s4_class(approximation, "stanfit")
  })
}
