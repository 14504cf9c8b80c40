# Malformed input of every kind, for every model: each case must end in an R
# error whose message names the culprit, and the session must go on working.
# The cases run in a child R session, so that a crash fails the test instead
# of ending the run.

literal <- function(text) gsub("([][{}()+*^$|\\\\?.])", "\\\\\\1", text)
case <- function(kind, what, call, expect) {
  list(kind = kind, what = what, call = call, expect = expect)
}
names_item <- function(item) paste0("variable name=", item, ";")
mismatched_count <- "Number of unconstrained parameters does not match"
nan_named <- "is nan"
infinite_named <- "is -?(inf|nan|Inf)"

shape_of <- function(x) if (is.null(dim(x))) length(x) else dim(x)

# The data item whose read first meets a size; none for K1, which sizes only
# parameters.
first_shaped_by <- function(data, reals, size) {
  for (item in reals)
    if (data[[size]] %in% shape_of(data[[item]])) return(item)
  NA_character_
}

data_cases <- function(model, data) {
  items <- Velmora:::model_data_items[[model]]
  sizes <- items$integers
  reals <- items$reals
  cases <- list(
    case("data list", "no data at all", quote(make(NULL)),
         names_item(sizes[1])),
    case("data list", "an unnamed list", bquote(make(.(unname(data)))),
         "Expecting a string vector"),
    case("data list", "a plain vector", quote(make(1:6)),
         "Expecting a string vector"),
    case("extra items, which are ignored", "a named extra item",
         quote(make(c(good, list(unused = 1)))), NA),
    case("extra items, which are ignored", "an unnamed extra item",
         quote(make(c(good, list(1)))), NA),
    case("constructor arguments", "a string seed",
         quote(make(good, seed = "seed")), "Not compatible"),
    case("constructor arguments", "two seeds",
         quote(make(good, seed = 1:2)), "Expecting a single value"),
    case("constructor arguments", "no R function",
         quote(methods::new(cls, good, 1L, NULL)),
         "Cannot convert object to a function"),
    case("constructor arguments", "two arguments",
         quote(methods::new(cls, good, 1L)),
         "no valid constructor available"))
  for (item in c(sizes, reals)) {
    cases[[length(cases) + 1]] <- case(
      "missing items", item,
      bquote(make(good[setdiff(names(good), .(item))])),
      paste0("variable does not exist; processing stage=data ",
             "initialization; variable name=", item, "; base type="))
  }
  wrong_sizes <- list(`a double` = 2.5, `a string` = "2", `a logical` = TRUE,
                      `a list` = list(2L), `a factor` = factor(2L),
                      `NULL` = NULL, `two values` = c(2L, 2L),
                      `a complex` = 2 + 0i)
  for (size in sizes) {
    for (what in names(wrong_sizes)) {
      cases[[length(cases) + 1]] <- case(
        "wrong types", paste(size, what),
        bquote(make(with_item(.(size), .(wrong_sizes[[what]])))),
        names_item(size))
    }
  }
  for (item in reals) {
    x <- data[[item]]
    as_text <- x
    storage.mode(as_text) <- "character"
    wrong <- list(`strings` = as_text, `a list` = as.list(x),
                  `a factor` = factor(x), `NULL` = NULL, `complex` = x + 0i)
    wrong_shapes <- if (is.null(dim(x))) {
      list(`one value too many` = c(x, 1), `a one-column matrix` = matrix(x),
           `of three dimensions` = array(x, c(length(x), 1, 1)))
    } else {
      list(`transposed` = t(x), `a vector` = as.vector(x),
           `of three dimensions` = array(x, c(dim(x), 1)))
    }
    for (what in names(wrong)) {
      cases[[length(cases) + 1]] <- case(
        "wrong types", paste(item, what),
        bquote(make(with_item(.(item), .(wrong[[what]])))), names_item(item))
    }
    for (what in names(wrong_shapes)) {
      cases[[length(cases) + 1]] <- case(
        "wrong dimensions", paste(item, what),
        bquote(make(with_item(.(item), .(wrong_shapes[[what]])))),
        names_item(item))
    }
    for (value in c(NA, NaN)) {
      y <- x
      y[1] <- value
      cases[[length(cases) + 1]] <- case(
        "NA, NaN, Inf", paste(item, "holding", value),
        bquote(make(with_item(.(item), .(y)))$log_prob(rep(0, n), TRUE,
                                                        FALSE)),
        nan_named)
    }
    # An infinite value may be meaningful (an infinite uncertainty carries
    # no information; an infinite observation has density 0): either a log
    # density that is a number or an error that names the infinity.
    y <- x
    y[1] <- Inf
    cases[[length(cases) + 1]] <- case(
      "NA, NaN, Inf", paste(item, "holding Inf"),
      bquote({
        lp <- tryCatch(
          make(with_item(.(item), .(y)))$log_prob(rep(0, n), TRUE, FALSE),
          error = function(e) {
            if (!grepl(.(infinite_named), conditionMessage(e))) stop(e)
            -Inf
          })
        if (is.nan(lp)) stop("the log density is NaN")
      }),
      NA)
  }
  for (size in sizes) {
    shaped <- first_shaped_by(data, reals, size)
    cases <- c(cases, list(
      case("negative sizes", paste(size, "of -1"),
           bquote(make(with_item(.(size), -1L))),
           literal(paste0("dimension size expression=", size,
                          "; expression value=-1"))),
      case("NA, NaN, Inf", paste(size, "NA"),
           bquote(make(with_item(.(size), NA_integer_))),
           literal(paste0("dimension size expression=", size,
                          "; expression value=-2147483648")))))
    if (is.na(shaped)) {
      cases <- c(cases, list(
        case("sizes that do not fit", paste(size, "above K"),
             bquote(make(with_item(.(size), .(data$K + 1L)))),
             literal(paste("dimension size expression=(K - K1);",
                           "expression value=-1"))),
        case("sizes too large to allocate", paste(size, "the largest int"),
             bquote(make(with_item(.(size), .Machine$integer.max))),
             literal("dimension size expression=(K - K1)"))))
    } else {
      cases <- c(cases, list(
        case("sizes that do not fit", paste(size, "one too large"),
             bquote(make(with_item(.(size), .(data[[size]] + 1L)))),
             names_item(shaped)),
        case("sizes too large to allocate", paste(size, "the largest int"),
             bquote(make(with_item(.(size), .Machine$integer.max))),
             paste0(names_item(shaped), ".*2147483647"))))
    }
  }
  # With no observations every matrix has 0 rows, so K may be of any size.
  no_rows_and_k <- function(K) {
    empty <- data
    empty$N <- 0L
    empty$K <- K
    for (item in reals) {
      dims <- shape_of(data[[item]])
      dims[dims == data$N] <- 0
      dims[dims == data$K] <- K
      empty[[item]] <- if (length(dims) == 1) numeric(0) else
        matrix(numeric(0), dims[1], dims[2])
    }
    empty
  }
  c(cases, list(
    case("sizes too large to allocate", "N = 0 and K = 2^30",
         bquote(make(.(no_rows_and_k(1073741824L)))),
         "a draw would hold [0-9]+ values, [0-9]+ of them in "),
    case("sizes too large to allocate", "N = 0 and K the largest int",
         bquote(make(.(no_rows_and_k(.Machine$integer.max)))),
         if ("K2" %in% sizes) literal("dimension size expression=(K + K2)")
         else "rstan's sampler counts at most 4294967295")))
}

# The model's parameters with valid values, as an initial-values list.
valid_inits <- function(model, data) {
  fit <- new_sampler(model, data)
  names <- fit$param_names()
  dims <- fit$param_dims()
  parameters <- unique(sub("\\..*", "", fit$constrained_param_names(FALSE,
                                                                    FALSE)))
  values <- fit$constrain_pars(rep(0, fit$num_pars_unconstrained()))
  inits <- list()
  start <- 0
  for (p in parameters) {
    count <- prod(dims[[p]])
    value <- values[start + seq_len(count)]
    inits[[p]] <- if (length(dims[[p]]) == 0) value else array(value, dims[[p]])
    start <- start + count
  }
  inits
}

method_cases <- function(model, data) {
  inits <- valid_inits(model, data)
  cases <- list(
    case("parameter vectors", "one value short",
         quote(fit$log_prob(rep(0, n - 1), TRUE, FALSE)), mismatched_count),
    case("parameter vectors", "one value too many",
         quote(fit$log_prob(rep(0, n + 1), TRUE, TRUE)), mismatched_count),
    case("parameter vectors", "empty",
         quote(fit$log_prob(numeric(0), FALSE, FALSE)), mismatched_count),
    case("parameter vectors", "gradient one value short",
         quote(fit$grad_log_prob(rep(0, n - 1), TRUE)), mismatched_count),
    case("parameter vectors", "gradient one value too many",
         quote(fit$grad_log_prob(rep(0, n + 1), FALSE)), mismatched_count),
    case("parameter vectors", "constrain_pars empty",
         quote(fit$constrain_pars(numeric(0))), mismatched_count),
    case("parameter vectors", "constrain_pars one value too many",
         quote(fit$constrain_pars(rep(0, n + 1))), mismatched_count),
    case("NaN and Inf parameters", "a NaN",
         quote(fit$log_prob(c(NaN, rep(0, n - 1)), TRUE, TRUE)), nan_named),
    case("NaN and Inf parameters", "all NaN in the gradient",
         quote(fit$grad_log_prob(rep(NaN, n), TRUE)), nan_named),
    case("NaN and Inf parameters", "an Inf",
         quote(fit$log_prob(c(Inf, rep(0, n - 1)), TRUE, FALSE)),
         infinite_named),
    case("NaN and Inf parameters", "a -Inf in the gradient",
         quote(fit$grad_log_prob(c(-Inf, rep(0, n - 1)), TRUE)),
         infinite_named),
    case("NaN and Inf parameters", "all NaN to constrain",
         quote(fit$constrain_pars(rep(NaN, n))), nan_named),
    case("wrong argument types", "strings for parameters",
         quote(fit$log_prob(rep("a", n), TRUE, FALSE)), "Not compatible"),
    case("wrong argument types", "a list for parameters",
         quote(fit$log_prob(as.list(rep(0, n)), TRUE, FALSE)),
         "Not compatible"),
    case("wrong argument types", "a string flag",
         quote(fit$log_prob(rep(0, n), "yes", FALSE)), "Not compatible"),
    case("wrong argument types", "an empty flag",
         quote(fit$log_prob(rep(0, n), logical(0), FALSE)),
         "Expecting a single value"),
    case("wrong argument types", "NULL parameters to the gradient",
         quote(fit$grad_log_prob(NULL, TRUE)), "Not compatible"),
    case("wrong argument types", "a list to constrain",
         quote(fit$constrain_pars(list(1))), "Not compatible"),
    case("wrong argument types", "numbers for parameter names",
         quote(fit$update_param_oi(1:3)), "Expecting a string vector"),
    case("wrong argument types", "NULL for parameter names",
         quote(fit$param_oi_tidx(NULL)), "Expecting a string vector"),
    case("wrong argument types", "a string flag to the names",
         quote(fit$constrained_param_names("x", NA)), "Not compatible"),
    case("wrong argument types", "a NULL flag to the names",
         quote(fit$unconstrained_param_names(NULL, TRUE)),
         "Expecting a single value"),
    case("initial values", "not a list",
         quote(fit$unconstrain_pars("not a list")), "Expecting"),
    case("initial values", "an unnamed list",
         bquote(fit$unconstrain_pars(.(unname(inits)))),
         "Expecting a string vector"))
  for (p in names(inits)) {
    with_init <- function(value) {
      bad <- inits
      bad[p] <- list(value)
      bquote(fit$unconstrain_pars(.(bad)))
    }
    cases <- c(cases, list(
      case("initial values", paste(p, "missing"),
           bquote(fit$unconstrain_pars(.(inits[setdiff(names(inits), p)]))),
           paste0("variable ", p, " missing")),
      case("initial values", paste(p, "a string"),
           with_init(as.character(inits[[p]])),
           paste0("variable ", p, " missing")),
      case("initial values", paste(p, "with a value too many"),
           with_init(c(inits[[p]], 0)), names_item(p))))
    if (p %in% constrained_parameters[[model]]) {
      cases[[length(cases) + 1]] <- case(
        "initial values", paste(p, "outside its constraint"),
        with_init(inits[[p]] * 0 - 1), paste0("Error transforming variable ", p,
                                          ": "))
    }
  }
  nonsense <- list(
    list(list(thin = 0L), "parameter thin (found 0"),
    list(list(thin = 0.5), "parameter thin (found 0"),
    list(list(thin = NA_integer_), "parameter thin (found -2147483648"),
    list(list(algorithm = "Fixed_param", thin = -1L), "parameter thin"),
    list(list(algorithm = "Metropolis"), "found Metropolis"),
    list(list(algorithm = "bogus"), "found bogus"),
    list(list(algorithm = 5), "Expecting a single string value"),
    list(list(iter = -5L), "parameter iter (found -5"),
    list(list(iter = NA_integer_), "parameter iter (found -2147483648"),
    list(list(iter = "many"), "Not compatible"),
    list(list(iter = 10L, warmup = 20L), "parameter warmup (found 20"),
    list(list(init_r = NaN), "parameter init_r (found nan"),
    list(list(init_r = Inf), "parameter init_r (found inf"),
    list(list(method = "optim", init_r = NaN), "parameter init_r (found nan"),
    list(list(method = "variational", init_r = Inf),
         "parameter init_r (found inf"),
    list(list(control = list(metric = "weird")),
         "parameter metric (found weird"),
    list(list(algorithm = "HMC", control = list(metric = NA_character_)),
         "parameter metric (found NA"),
    list(list(method = "optim", algorithm = "bogus"), "found bogus"),
    list(list(method = "optim", history_size = 0L),
         "parameter history_size (found 0"),
    list(list(method = "optim", algorithm = "LBFGS", history_size = -1L),
         "parameter history_size (found -1"),
    list(list(method = "variational", iter = -1L), "parameter iter"),
    list(list(method = "variational", eval_elbo = 0L), "eval_elbo"),
    list(list(control = list(max_treedepth = -1L)), "max_treedepth"),
    list(list(control = list(adapt_delta = 2)), "delta"),
    list(list(control = list(stepsize = -1)), "stepsize"),
    list(list(seed = "abc"), "lexical cast"),
    list(list(sample_file = NA), "Expecting a single string value"),
    list(list(init = list(beta0 = 1)), "variable name=beta0"),
    list(list(init = list(beta0 = array(NaN, 1))), "Initialization failed"))
  for (n in nonsense) {
    cases[[length(cases) + 1]] <- case(
      "call_sampler arguments", paste(deparse(n[[1]]), collapse = ""),
      bquote(sampler(.(n[[1]]))), literal(n[[2]]))
  }
  cases
}

for (model in all_models) {
  data <- small_data(model)
  cases <- c(data_cases(model, data), method_cases(model, data))
  results <- tryCatch(run_cases_in_child(model, data, cases),
                      error = function(e) e)
  kinds <- vapply(cases, `[[`, "", "kind")
  for (kind in unique(kinds)) {
    title <- paste0(model, " survives ", kind, ": the error names the culprit")
    test_that(title, {
      if (inherits(results, "error")) {
        fail(conditionMessage(results))
        return()
      }
      for (i in which(kinds == kind)) {
        message <- results[[i]]$message
        info <- cases[[i]]$what
        if (is.na(cases[[i]]$expect)) {
          expect_identical(message, NA_character_, info = info)
        } else {
          expect_match(if (is.na(message)) "(no error)" else message,
                       cases[[i]]$expect, info = info)
        }
        expect_true(results[[i]]$works, info = info)
      }
    })
  }
}

# The plain models' own texts, where the table above asks only for the
# culprit's name.
good_data <- simulate_plain(N = 5L, K = 3L, K1 = 1L)
with_item <- function(name, value) {
  data <- good_data
  data[name] <- list(value)
  data
}

for (model in plain_models) {
  test_that(paste(model, "names the item and the check that failed"), {
    texts <- list(
      list(with_item("N", NA_integer_),
           "variable=y; dimension size expression=N"),
      list(with_item("K1", 4L),
           "variable=beta; dimension size expression=(K - K1)"),
      list(with_item("yUncertainty", c(0.1, -1, 0, 0, 0)),
           "yUncertainty[2] is -1, but must be greater than or equal to 0"),
      list(with_item("yUncertainty", c(NaN, 0, 0, 0, 0)),
           "yUncertainty[1] is nan"),
      list(with_item("yUncertainty", c(NA, 0, 0, 0, 0)),
           "yUncertainty[1] is nan"))
    for (text in texts) {
      expect_error(new(model_class(model), text[[1]], 1L, function() NULL),
                   text[[2]], fixed = TRUE)
    }
  })

  test_that(paste(model, "locates data errors at their program line"), {
    without_x <- good_data[setdiff(names(good_data), "X")]
    expect_error(new(model_class(model), without_x, 1L, function() NULL),
                 paste0("Exception: variable does not exist; processing ",
                        "stage=data initialization; variable name=X; base ",
                        "type=matrix_d  (in '", model, "' at line 7)"),
                 fixed = TRUE)
  })

  test_that(paste(model, "names the density that meets a NaN or Inf"), {
    fit <- new_sampler(model, good_data)
    n <- fit$num_pars_unconstrained()
    expect_error(fit$log_prob(c(NaN, rep(0, n - 1)), TRUE, TRUE),
                 "Random variable[1] is nan, but must not be nan!",
                 fixed = TRUE)
    expect_error(fit$log_prob(c(Inf, rep(0, n - 1)), TRUE, FALSE),
                 "Location parameter[1] is inf, but must be finite!",
                 fixed = TRUE)
  })
}
