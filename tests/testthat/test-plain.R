# The plain models through every method of their R class.

for (model in plain_models) {
  simplex <- model == "model_linReg"
  data <- simulate_plain(N = 12L, K = 4L, K1 = 1L, simplex = simplex)

  test_that(paste(model, "reports its parameters from R"), {
    fit <- new_sampler(model, data)
    expect_identical(fit$param_names(),
                     c("beta0", "beta", "logsigma", "betaAll", "sigma",
                       "log_lik", "sigmasq", "rsq", "lp__"))
    expect_identical(fit$num_pars_unconstrained(), if (simplex) 4L else 5L)
    dims <- fit$param_dims()
    expect_identical(lapply(dims[c("beta0", "beta", "betaAll", "sigma")],
                            as.integer),
                     list(beta0 = 1L, beta = 3L, betaAll = 4L, sigma = 12L))
    expect_length(dims$logsigma, 0)
    expect_identical(fit$constrained_param_names(FALSE, FALSE),
                     c("beta0.1", "beta.1", "beta.2", "beta.3", "logsigma"))
    expect_identical(fit$unconstrained_param_names(FALSE, FALSE),
                     c("beta0.1", "beta.1", "beta.2",
                       if (!simplex) "beta.3", "logsigma"))
    expect_length(fit$constrained_param_names(TRUE, TRUE), 2 * 4 + 3 * 12 + 2)
  })

  test_that(paste(model, "picks parameters of interest"), {
    fit <- new_sampler(model, data)
    expect_true(fit$update_param_oi(c("beta", "rsq")))
    expect_identical(fit$param_names_oi(), c("beta", "rsq", "lp__"))
    expect_identical(fit$param_fnames_oi(),
                     c("beta[1]", "beta[2]", "beta[3]", "rsq", "lp__"))
    expect_identical(names(fit$param_dims_oi()), c("beta", "rsq", "lp__"))
    expect_equal(fit$param_oi_tidx(c("beta", "rsq")),
                 list(beta = 0:2, rsq = 3))
  })

  test_that(paste(model, "evaluates its log density and gradient from R"), {
    fit <- new_sampler(model, data)
    upars <- c(0.8, -0.3, 0.2, if (!simplex) 0.1, -0.5)
    for (jacobian in c(TRUE, FALSE)) {
      expected <- plain_log_density(data, upars, simplex, jacobian)
      expect_equal(fit$log_prob(upars, jacobian, FALSE), expected,
                   tolerance = 1e-10)
      with_gradient <- fit$log_prob(upars, jacobian, TRUE)
      expect_equal(as.vector(with_gradient), expected, tolerance = 1e-10)
      gradient <- fit$grad_log_prob(upars, jacobian)
      expect_equal(attr(gradient, "log_prob"), expected, tolerance = 1e-10)
      expect_equal(attr(with_gradient, "gradient"), as.vector(gradient))
      numeric_gradient <- vapply(seq_along(upars), function(i) {
        h <- 1e-6 * c(seq_along(upars) == i)
        (plain_log_density(data, upars + h, simplex, jacobian) -
           plain_log_density(data, upars - h, simplex, jacobian)) / 2e-6
      }, numeric(1))
      expect_equal(as.vector(gradient), numeric_gradient, tolerance = 1e-6)
    }
  })

  test_that(paste(model, "moves parameters between the two scales"), {
    fit <- new_sampler(model, data)
    inits <- list(beta0 = array(1.25, 1), beta = c(0.2, 0.3, 0.5),
                  logsigma = -1)
    upars <- fit$unconstrain_pars(inits)
    expect_length(upars, fit$num_pars_unconstrained())
    draw <- fit$constrain_pars(upars)
    expect_equal(draw[1:5], c(1.25, 0.2, 0.3, 0.5, -1), tolerance = 1e-12)
    expect_equal(draw[6:9], c(1.25, 0.2, 0.3, 0.5), tolerance = 1e-12)
    sigma <- sqrt(exp(-1)^2 + data$yUncertainty^2)
    expect_equal(draw[9 + 1:12], sigma, tolerance = 1e-12)
    mu <- as.vector(data$X %*% c(1.25, 0.2, 0.3, 0.5))
    expect_equal(draw[21 + 1:12], dnorm(data$y, mu, sigma, log = TRUE),
                 tolerance = 1e-12)
    expect_equal(draw[33 + 1:12], sigma^2, tolerance = 1e-12)
    expect_equal(draw[46], 1 - mean(sigma^2) / var(data$y), tolerance = 1e-12)
  })
}

test_that("model_linReg with K = K1 builds but refuses every evaluation", {
  data <- simulate_plain(N = 6L, K = 2L, K1 = 2L, simplex = FALSE)
  fit <- new_sampler("model_linReg", data)
  expect_identical(fit$num_pars_unconstrained(), 2L)
  why <- "beta is a simplex of size K - K1 = 0"
  expect_error(fit$log_prob(c(0, 0), TRUE, FALSE), why, fixed = TRUE)
  expect_error(fit$grad_log_prob(c(0, 0), TRUE), why, fixed = TRUE)
  expect_error(fit$constrain_pars(c(0, 0)), why, fixed = TRUE)
  expect_error(fit$unconstrain_pars(list(beta0 = c(1, 1), beta = numeric(0),
                                         logsigma = 0)),
               "Vector has size 0, but must have a non-zero size", fixed = TRUE)
  expect_error(fit$call_sampler(list(iter = 20L, refresh = 0L, seed = 1L)),
               why, fixed = TRUE)
})
