# Building and dropping a model's R object, and evaluating its log density and
# gradient, many times over leaves the memory of the R session as it was.
# Each model is measured in a child R session of its own, all at once, after
# warm-up rounds, so that only growth that every round repeats counts.

leak_child <- function(model, data, rounds) {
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
  misfit <- data
  misfit$y <- misfit$y[-1]
  round <- function() {
    for (i in 1:100) {
      fit <- make(data)
      x <- rep(0.1, fit$num_pars_unconstrained())
      for (j in 1:50) {
        fit$log_prob(x, TRUE, TRUE)
        fit$grad_log_prob(x, TRUE)
      }
      try(fit$log_prob(rep(NaN, length(x)), TRUE, TRUE), silent = TRUE)
      try(fit$grad_log_prob(x[-1], TRUE), silent = TRUE)
      try(make(misfit), silent = TRUE)
    }
  }
  kb <- numeric(rounds)
  for (r in seq_len(rounds)) {
    round()
    kb[r] <- resident_kb()
  }
  kb
}

children <- lapply(setNames(all_models, all_models), function(model) {
  # N = 1000: an object that is never freed holds at least 40 kB of data.
  callr::r_bg(leak_child, list(model, small_data(model, N = 1000L), rounds = 7),
              libpath = .libPaths())
})

for (model in all_models) {
  test_that(paste(model, "keeps its memory across objects and calls"), {
    child <- children[[model]]
    child$wait(300000)
    if (child$is_alive()) {
      child$kill()
      fail("the child R session took more than 5 minutes")
      return()
    }
    kb <- child$get_result()
    # Per round 100 objects and 10000 evaluations: a leaked object would add
    # 4 MB a round, a leak of 30 bytes per evaluation 0.3 MB. The median
    # growth of the rounds after the first two is immune to the
    # allocator's occasional jumps (up to 0.4 MB seen).
    growth <- stats::median(diff(kb[-1]))
    expect_lt(growth, 300, label = paste("median growth in kB a round of",
                                         paste(kb, collapse = " ")))
  })
}
