# The errors-in-variables models driven from R the way rstan drives them.

# constrain_pars() gives the values flat, in the order of the flat names.
constrained_values <- function(sampler, upars) {
  stats::setNames(sampler$constrain_pars(upars),
                  sampler$constrained_param_names(TRUE, TRUE))
}

eiv_data <- function(model, ...) {
  simulate_eiv(simplex = model == "model_linRegXU", ...)
}

unconstrained_count <- function(model, N, K) {
  3 * K + N * K + if (model == "model_linRegXU") 0 else 1
}

for (model in eiv_models) {
  test_that(paste(model, "is built from simulated data"), {
    data <- eiv_data(model, N = 6L, K = 3L, K1 = 1L)
    sampler <- new_sampler(model, data)
    expect_equal(sampler$num_pars_unconstrained(),
                 unconstrained_count(model, 6, 3))
    expect_identical(sampler$param_names(),
                     c("beta0", "beta", "logsigma", "mu_x", "log_sigma_x",
                       "XTRUE", "sigma", "sigma_x", "betaAll", "log_lik",
                       "sigmasq", "rsq", "lp__"))
    expect_equal(sampler$param_dims()$XTRUE, c(6, 3))
    names <- sampler$constrained_param_names(FALSE, FALSE)
    expect_identical(names[11:12], c("XTRUE.1.1", "XTRUE.2.1"))
    expect_identical(names[length(names)], "XTRUE.6.3")
  })

  test_that(paste(model, "takes initial values and gives them back"), {
    data <- eiv_data(model, N = 4L, K = 3L, K1 = 1L)
    sampler <- new_sampler(model, data)
    inits <- list(beta0 = array(0.5, 1), beta = c(0.25, 0.75),
                  logsigma = -1, mu_x = c(1, 1, 1),
                  log_sigma_x = c(-1, -1, -1), XTRUE = data$X)
    upars <- sampler$unconstrain_pars(inits)
    expect_length(upars, unconstrained_count(model, 4, 3))
    pars <- constrained_values(sampler, upars)
    expect_equal(unname(pars[sprintf("XTRUE.%d.%d", rep(1:4, 3),
                                     rep(1:3, each = 4))]),
                 as.vector(data$X))
    expect_equal(unname(pars[c("beta.1", "beta.2")]), c(0.25, 0.75))
    expect_equal(unname(pars[paste0("sigma_x.", 1:3)]), exp(c(-1, -1, -1)))
    log_density <- sampler$log_prob(upars, TRUE, FALSE)
    expect_true(is.finite(log_density))
    gradient <- sampler$grad_log_prob(upars, TRUE)
    expect_length(gradient, length(upars))
    expect_equal(attr(gradient, "log_prob"), log_density)
  })

  test_that(paste(model, "samples with NUTS"), {
    data <- eiv_data(model)
    sampler <- new_sampler(model, data)
    fit <- sampler$call_sampler(list(
      iter = 300L, warmup = 150L, chain_id = 1L, seed = 3L, init = "random",
      algorithm = "NUTS", method = "sampling", refresh = 0L))
    expect_identical(attr(fit, "return_code"), 0L)
    expect_length(fit, length(sampler$param_fnames_oi()))
    expect_true(all(lengths(fit) == 300L))
    expect_setequal(names(attr(fit, "sampler_params")),
                    c("accept_stat__", "stepsize__", "treedepth__",
                      "n_leapfrog__", "divergent__", "energy__"))
    draws <- 151:300
    if (model == "model_linRegXU") {
      beta_sum <- fit[["beta[1]"]][draws] + fit[["beta[2]"]][draws]
      expect_equal(beta_sum, rep(1, length(draws)))
    }
    expect_equal(fit[["sigma_x[2]"]][draws], exp(fit[["log_sigma_x[2]"]][draws]))
    # The latent predictors follow the observed ones closely.
    expect_lt(abs(mean(fit[["XTRUE[3,2]"]][draws]) - data$X[3, 2]), 0.3)
  })

  test_that(paste(model, "finds a mode with L-BFGS and Newton"), {
    sampler <- new_sampler(model, eiv_data(model))
    for (algorithm in c("LBFGS", "Newton")) {
      optimum <- sampler$call_sampler(list(
        init = "random", seed = 42L, method = "optim", algorithm = algorithm,
        refresh = 0L))
      expect_identical(attr(optimum, "return_code"), 0L, info = algorithm)
      expect_named(optimum, c("par", "value"))
      expect_length(optimum$par, length(sampler$param_fnames_oi()) - 1)
      expect_true(is.finite(optimum$value), info = algorithm)
    }
  })

  test_that(paste(model, "runs ADVI into its sample file"), {
    sampler <- new_sampler(model, eiv_data(model, N = 8L))
    sample_file <- tempfile(fileext = ".csv")
    on.exit(unlink(sample_file))
    result <- sampler$call_sampler(list(
      init = "random", seed = 42L, method = "variational",
      algorithm = "meanfield", eta = 1, adapt_engaged = FALSE,
      output_samples = 50L, sample_file = sample_file, refresh = 0L))
    expect_identical(attr(result, "return_code"), 0L)
    draws <- utils::read.csv(sample_file, comment.char = "#")
    # The mean first, then the draws.
    expect_identical(nrow(draws), 51L)
    expect_true(all(c("XTRUE.8.3", "sigma_x.1", "log_lik.8") %in%
                    names(draws)))
  })

  test_that(paste(model, "refuses bad data with the located text"), {
    class <- model_class(model)
    data <- eiv_data(model, N = 2L, K = 3L, K1 = 1L)
    at_line <- function(line) {
      sprintf("\\(in '%s' at line %d\\)", model, line)
    }
    missing_x <- data
    missing_x$X <- NULL
    expect_error(new(class, missing_x, 1L, function() NULL),
                 paste0("variable name=X; base type=matrix_d  ", at_line(8)))
    negative <- data
    negative$xUncertaintyMatrix[2, 3] <- -1
    expect_error(new(class, negative, 1L, function() NULL),
                 paste0("xUncertaintyMatrix\\[6\\] is -1, but must be greater ",
                        "than or equal to 0  ", at_line(7)))
    expect_error(new(class, c(data[-2], K = 2.5), 1L, function() NULL),
                 paste0("variable name=K; base type=int  ", at_line(3)))
  })

  test_that(paste(model, "refuses bad initial values with their reason"), {
    data <- eiv_data(model, N = 2L, K = 3L, K1 = 1L)
    sampler <- new_sampler(model, data)
    inits <- list(beta0 = array(0.5, 1), beta = c(0.5, 0.5), logsigma = 0,
                  mu_x = rep(0, 3), log_sigma_x = rep(0, 3), XTRUE = data$X)
    transposed <- inits
    transposed$XTRUE <- t(data$X)
    expect_error(sampler$unconstrain_pars(inits[-6]), "variable XTRUE missing")
    expect_error(
      sampler$call_sampler(list(
        iter = 20L, warmup = 10L, chain_id = 1L, seed = 3L, init = transposed,
        algorithm = "NUTS", method = "sampling", refresh = 0L)),
      "variable name=XTRUE; position=0; dims declared=\\(2,3\\); dims found=\\(3,2\\)")
  })
}

test_that("model_linRegXU with K = K1 builds, but every use says why it fails", {
  data <- simulate_eiv(N = 4L, K = 2L, K1 = 2L)
  sampler <- new_sampler("model_linRegXU", data)
  reason <- "beta is a simplex of size K - K1 = 0, which has no value"
  upars <- rep(0, sampler$num_pars_unconstrained())
  expect_error(sampler$log_prob(upars, TRUE, FALSE), reason)
  expect_error(sampler$constrain_pars(upars), reason)
  expect_error(
    sampler$call_sampler(list(
      iter = 20L, warmup = 10L, chain_id = 1L, seed = 3L, init = "random",
      algorithm = "NUTS", method = "sampling", refresh = 0L)),
    reason)
  expect_error(
    sampler$call_sampler(list(init = "random", seed = 42L, method = "optim",
                              algorithm = "LBFGS", refresh = 0L)),
    reason)
})

test_that("an unconstrained beta with K = K1 is simply empty", {
  data <- simulate_eiv(N = 4L, K = 2L, K1 = 2L, simplex = FALSE)
  sampler <- new_sampler("model_linRegUnConstrXU", data)
  pars <- constrained_values(
    sampler, seq_len(sampler$num_pars_unconstrained()) / 10)
  expect_false(any(startsWith(names(pars), "beta.")))
  expect_equal(unname(pars[c("betaAll.1", "betaAll.2")]),
               unname(pars[c("beta0.1", "beta0.2")]))
})
