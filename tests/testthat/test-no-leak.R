# Building and dropping a model's R object, and evaluating its log density and
# gradient, many times over leaves the memory of the R session as it was.
# Each model is measured in a child R session of its own, all at once, after
# warm-up rounds, so that only growth that every round repeats counts.

leak_child <- function(model, large, small, rounds) {
  suppressPackageStartupMessages(library(Velmora))
  cls <- Velmora:::model_class(model)
  resident_kb <- function() {
    gc()
    gc()
    status <- readLines("/proc/self/status")
    as.numeric(gsub("[^0-9]", "", grep("^VmRSS:", status, value = TRUE)))
  }
  # rstan keeps the R function for the object's whole life: one made in the
  # frame that holds the object would keep that object alive through it.
  make <- function(data) methods::new(cls, data, 1L, function() NULL)
  misfit <- large
  misfit$y <- misfit$y[-1]
  # Evaluations on small data: large results would only add the allocator's
  # noise.
  evaluated <- make(small)
  x <- rep(0.1, evaluated$num_pars_unconstrained())
  round <- function() {
    for (i in 1:100) {
      fit <- make(large)
      n <- fit$num_pars_unconstrained()
      fit$grad_log_prob(rep(0.1, n), TRUE)
      try(fit$log_prob(rep(NaN, n), TRUE, TRUE), silent = TRUE)
      try(fit$grad_log_prob(numeric(n - 1), TRUE), silent = TRUE)
      try(make(misfit), silent = TRUE)
    }
    for (j in 1:5000) {
      evaluated$log_prob(x, TRUE, TRUE)
      evaluated$grad_log_prob(x, TRUE)
    }
  }
  kb <- numeric(rounds)
  for (r in seq_len(rounds)) {
    round()
    kb[r] <- resident_kb()
  }
  kb
}

# The resident size is read where Linux shows it.
measurable <- file.exists("/proc/self/status")
start_child <- function(model) {
  # N = 1000: an object that is never freed holds at least 40 kB of data.
  callr::r_bg(leak_child,
              list(model, small_data(model, N = 1000L), small_data(model),
                   rounds = 8),
              libpath = .libPaths())
}
children <- if (measurable) {
  lapply(setNames(all_models, all_models), start_child)
}

for (model in all_models) {
  test_that(paste(model, "keeps its memory across objects and calls"), {
    skip_if_not(measurable, "no /proc/self/status to read the resident size")
    child <- children[[model]]
    child$wait(300000)
    if (child$is_alive()) {
      child$kill()
      fail("the child R session took more than 5 minutes")
      return()
    }
    kb <- child$get_result()
    # A round builds 100 objects, three of whose calls fail, and makes 10000
    # evaluations: a leaked object would add at least 4 MB a round, a leak of
    # 100 bytes per evaluation 1 MB. After two rounds the growth seen is
    # below 0.35 MB a round; the median passes over the allocator's jumps.
    growth <- stats::median(diff(kb[-(1:2)]))
    expect_lt(growth, 1000, label = paste("median growth in kB a round of",
                                          paste(kb, collapse = " ")))
  })
}
