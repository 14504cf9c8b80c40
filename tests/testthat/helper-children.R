# Runs R code in a child R session, so that a crash or a hang shows as a test
# failure instead of ending the test run.

# Evaluates each case's call in one child session on the model's sampler
# object, and after each a valid call on the same session. Returns per case
# the error message (NA for none) and whether the valid call still worked.
# A crash fails with the case that was running.
run_cases_in_child <- function(model, data, cases, timeout = 600) {
  progress <- tempfile()
  on.exit(unlink(progress))
  child <- function(model, data, cases, progress) {
    suppressPackageStartupMessages(library(Velmora))
    env <- new.env()
    env$cls <- Velmora:::model_class(model)
    env$good <- data
    env$make <- function(data, seed = 1L) {
      methods::new(env$cls, data, seed, function() NULL)
    }
    env$with_item <- function(name, value) {
      data[name] <- list(value)
      data
    }
    env$fit <- env$make(data)
    env$n <- env$fit$num_pars_unconstrained()
    env$sampler <- function(arguments) {
      env$fit$call_sampler(utils::modifyList(
        list(iter = 20L, refresh = 0L, seed = 1L), arguments))
    }
    lapply(cases, function(case) {
      cat(case$what, "\n", file = progress, append = TRUE)
      message <- tryCatch({
        utils::capture.output(eval(case$call, env))
        NA_character_
      }, error = conditionMessage)
      check <- env$make(data)
      works <- is.finite(check$log_prob(rep(0, env$n), TRUE, FALSE))
      list(message = message, works = works)
    })
  }
  tryCatch(
    callr::r(child, list(model, data, cases, progress),
             libpath = .libPaths(), timeout = timeout),
    error = function(e) {
      started <- if (file.exists(progress)) readLines(progress) else character()
      stop(model, ": the child R session ended (", conditionMessage(e),
           ") during case: ", utils::tail(started, 1), call. = FALSE)
    })
}
