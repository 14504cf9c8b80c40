# The horseshoe models end to end from R: construction, the algorithms that
# rstan drives, and bad input turned into R errors.

horseshoe_names <- c("beta0", "beta2", "logsigma", "zvalues", "r1_global",
                     "r2_global", "r1_local", "r2_local", "tau", "lambda",
                     "beta", "betaAll", "sigma", "log_lik", "lp__")

sampling_args <- function(iter = 300L, init = "random") {
  rstan:::config_argss(chains = 1L, iter = iter, warmup = iter %/% 2L,
                       thin = 1L, init = init, seed = 42L, sample_file = NULL,
                       diagnostic_file = NULL, algorithm = "NUTS",
                       control = NULL, refresh = 0L)[[1]]
}

for (model in horseshoe_models) {
  non_negative <- model == "model_linRegHorseHoe"
  data <- simulate_horseshoe(non_negative = non_negative)
  fit <- new_sampler(model, data)
  # Everything from zvalues on (non-negative model) or from r1_global on is
  # bounded below by 0.
  first_bounded <- with(data, K1 + K2 + 2 + if (non_negative) 0 else K - K1)
  free_count <- with(data, K1 + K2 + 3 + 3 * (K - K1))

  test_that(paste(model, "is built from a data list"), {
    expect_identical(fit$param_names(), horseshoe_names)
    expect_identical(fit$num_pars_unconstrained(), as.integer(free_count))
    expect_equal(fit$param_dims()$betaAll, with(data, K + K2))
  })

  test_that(paste(model, "moves values between the scales"), {
    values <- list(beta0 = array(0.5, 1), beta2 = c(-1, 2), logsigma = -1,
                   zvalues = c(2, 0.5, 1, 3), r1_global = 0.2,
                   r2_global = 4, r1_local = c(1, 2, 3, 0.5),
                   r2_local = c(0.1, 1, 10, 2))
    u <- fit$unconstrain_pars(values)
    expected <- unlist(values)
    bounded <- seq_along(u) >= first_bounded
    expected[bounded] <- log(expected[bounded])
    expect_equal(u, unname(expected))
    expect_equal(fit$constrain_pars(u)[seq_along(u)], unname(unlist(values)))
    # The Jacobian of x = exp(u) adds the sum of the bounded u.
    expect_equal(fit$log_prob(u, TRUE, FALSE) - fit$log_prob(u, FALSE, FALSE),
                 sum(u[bounded]))
  })

  test_that(paste(model, "samples with NUTS"), {
    draws <- fit$call_sampler(sampling_args())
    expect_identical(attr(draws, "return_code"), 0L)
    expect_identical(names(draws), fit$param_fnames_oi())
    expect_true(all(lengths(draws) == 300L))
    for (name in c("sampler_params", "adaptation_info", "elapsed_time",
                   "args", "inits", "mean_pars", "mean_lp__"))
      expect_false(is.null(attr(draws, name)), info = name)
    scales <- grep("^(tau|lambda|r[12]_(global|local))", names(draws))
    expect_true(all(unlist(draws[scales]) >= 0))
    shrunk <- unlist(draws[grep("^beta\\[", names(draws))])
    expect_identical(all(shrunk >= 0), non_negative)
    expect_identical(draws[["betaAll[2]"]], draws[["beta[1]"]])
    expect_identical(draws[["betaAll[7]"]], draws[["beta2[2]"]])
  })

  for (algorithm in c("LBFGS", "Newton")) {
    test_that(paste(model, "finds a mode with", algorithm), {
      mode <- fit$call_sampler(list(init = "random", seed = 42L,
                                    method = "optim", algorithm = algorithm,
                                    refresh = 0L))
      expect_identical(attr(mode, "return_code"), 0L)
      expect_named(mode, c("par", "value"))
      expect_length(mode$par, length(fit$param_fnames_oi()) - 1L)
      expect_true(is.finite(mode$value))
    })
  }

  test_that(paste(model, "lists its data items for rstan's stanmodel"), {
    # rstan picks the model's items out of a list that holds others too.
    mode <- rstan::optimizing(Velmora:::stan_model_of(model),
                              data = c(data, list(unused = 1)), seed = 1L,
                              as_vector = FALSE, refresh = 0L)
    expect_identical(mode$return_code, 0L)
    expect_length(mode$par$betaAll, data$K + data$K2)
  })

  test_that(paste(model, "runs ADVI into its sample file"), {
    file <- tempfile(fileext = ".csv")
    on.exit(unlink(file))
    result <- fit$call_sampler(list(init = "random", seed = 42L,
                                    method = "variational",
                                    algorithm = "meanfield", eta = 1,
                                    output_samples = 100L, sample_file = file,
                                    refresh = 0L))
    expect_identical(attr(result, "return_code"), 0L)
    draws <- utils::read.csv(file, comment.char = "#")
    expect_identical(nrow(draws), 101L)  # the mean, then the draws
    expect_identical(names(draws),
                     c("lp__", "log_p__", "log_g__",
                       fit$constrained_param_names(TRUE, TRUE)))
  })
}

test_that("bad data lists give located R errors", {
  cases <- list(
    list(model = "model_linRegHorseHoe", change = list(X2 = NULL),
         text = "variable name=X2; base type=matrix_d  (in 'model_linRegHorseHoe' at line 9)"),
    list(model = "model_linRegHorseHoeUnConstr", change = list(X2 = NULL),
         text = "variable name=X2; base type=matrix_d  (in 'model_linRegHorseHoeUnConstr' at line 9)"),
    list(model = "model_linRegHorseHoe", change = list(K1 = 6L),
         text = "variable=zvalues; dimension size expression=(K - K1); expression value=-1  (in 'model_linRegHorseHoe' at line 16)"),
    list(model = "model_linRegHorseHoeUnConstr", change = list(K1 = 6L),
         text = "variable=zvalues; dimension size expression=(K - K1); expression value=-1  (in 'model_linRegHorseHoeUnConstr' at line 15)"),
    list(model = "model_linRegHorseHoe", change = list(K2 = 2.5),
         text = "variable name=K2; base type=int  (in 'model_linRegHorseHoe' at line 4)"))
  for (case in cases) {
    data <- utils::modifyList(simulate_horseshoe(), case$change)
    expect_error(new_sampler(case$model, data), case$text, fixed = TRUE,
                 info = case$text)
  }
})

test_that("bad initial values give R errors with the variable's text", {
  fit <- new_sampler("model_linRegHorseHoe", simulate_horseshoe())
  init <- list(beta0 = array(0, 1), beta2 = c(0, 0), logsigma = 0,
               zvalues = c(1, 1, 1, 1), r1_global = -1, r2_global = 1,
               r1_local = c(1, 1, 1, 1), r2_local = c(1, 1, 1, 1))
  text <- paste("Error transforming variable r1_global: lb_free: Lower",
                "bounded variable is -1, but must be greater than or equal",
                "to 0")
  expect_error(fit$unconstrain_pars(init), text, fixed = TRUE)
  expect_error(fit$call_sampler(sampling_args(init = list(init))), text,
               fixed = TRUE)
  expect_error(fit$call_sampler(list(init = list(beta0 = 1), seed = 42L,
                                     method = "optim", algorithm = "LBFGS",
                                     refresh = 0L)),
               "variable name=beta0; dims declared=(1); dims found=()",
               fixed = TRUE)
  expect_error(fit$log_prob(rep(0, 3), TRUE, FALSE),
               "Number of unconstrained parameters does not match")
  # The object is still usable after every failure.
  expect_true(is.finite(fit$log_prob(rep(0, 18), TRUE, FALSE)))
})
