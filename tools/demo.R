# Fits model_linReg from R on simulated data and sets the posterior beside
# the truth.
suppressPackageStartupMessages(library(rstan))
set.seed(20261221)

N <- 200L
K <- 4L
K1 <- 1L
truth <- c(beta0 = 1.5, beta = c(0.5, 0.3, 0.2), logsigma = log(0.4))
X <- matrix(rnorm(N * K), N, K)
yUncertainty <- runif(N, 0.05, 0.3)
sigma <- sqrt(exp(truth[["logsigma"]])^2 + yUncertainty^2)
y <- as.vector(X %*% truth[1:K]) + rnorm(N, 0, sigma)
data <- list(N = N, K = K, K1 = K1, y = y, yUncertainty = yUncertainty, X = X)

model <- Velmora:::stan_model_of("model_linReg")
fit <- sampling(model, data = data, chains = 4, iter = 2000, seed = 1,
                refresh = 0)
summary <- summary(fit, pars = c("beta0", "beta", "logsigma"))$summary
table <- data.frame(truth = unname(truth), summary[, c("mean", "sd", "2.5%",
                                                       "97.5%", "n_eff",
                                                       "Rhat")],
                    check.names = FALSE)
cat("model_linReg on", N, "simulated observations, 4 chains of 1000 draws\n\n")
print(round(table, 3))
covered <- table$truth >= table$`2.5%` & table$truth <= table$`97.5%`
cat(sprintf("\n%d of %d true values inside their central 95%% interval\n",
            sum(covered), length(covered)))
