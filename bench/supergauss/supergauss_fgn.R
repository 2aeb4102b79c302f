# Times the R package SuperGauss (a superfast peer, run side by side) on the
# fGn problem our benchmarks use: H = 0.8, sigma^2 = 1, parameters (H, sigma^2),
# data x[i] = sin(0.37 i) + 0.1 (i mod 7), i = 0 .. N-1.
# Usage: Rscript supergauss_fgn.R N [calls]
# Prints one tab-separated line:
#   N  logdens_ms  grad_ms  fisher_ms  logdens_value
# medians over `calls` (default 5) measurements after one warm-up call:
#   logdens  NormalToeplitz$logdens(x, acf)
#   grad     NormalToeplitz$grad(x, dz = 0, acf, dacf, full_out = TRUE)
#   fisher   grad as above + Toeplitz$set_acf(acf) + three trace_hess
#            (the 2 x 2 Fisher information's entries 11, 12, 22)
args <- commandArgs(trailingOnly = TRUE)
N <- as.integer(args[1])
calls <- if (length(args) > 1) as.integer(args[2]) else 5L
suppressPackageStartupMessages(library(SuperGauss))

H <- 0.8
k <- 0:(N - 1)
pw <- function(t) abs(t)^(2 * H)
acf <- 0.5 * (pw(k + 1) - 2 * pw(k) + pw(k - 1))
lg <- function(t) ifelse(t == 0, 0, 2 * log(abs(t)) * abs(t)^(2 * H))
dacf <- cbind(0.5 * (lg(k + 1) - 2 * lg(k) + lg(k - 1)), acf)  # d/dH, d/dsigma^2
x <- sin(0.37 * k) + 0.1 * (k %% 7)
dz <- matrix(0, N, 2)

nt <- NormalToeplitz$new(N)
tz <- Toeplitz$new(N)

# A measurement repeats f until 50 ms have passed (the clock has 1 ms steps)
# and takes the mean; the median of `calls` measurements is reported.
median_ms <- function(f) {
  reps <- max(1, ceiling(0.05 / max(system.time(f())[["elapsed"]], 1e-4)))
  t <- numeric(calls)
  for (i in seq_len(calls))
    t[i] <- system.time(for (r in seq_len(reps)) f())[["elapsed"]] / reps
  1000 * median(t)
}

value <- nt$logdens(x, acf)
ld <- median_ms(function() nt$logdens(x, acf))
gr <- median_ms(function() nt$grad(x, dz, acf, dacf, full_out = TRUE))
fi <- median_ms(function() {
  g <- nt$grad(x, dz, acf, dacf, full_out = TRUE)
  tz$set_acf(acf)
  c(tz$trace_hess(dacf[, 1], dacf[, 1]), tz$trace_hess(dacf[, 1], dacf[, 2]),
    tz$trace_hess(dacf[, 2], dacf[, 2]))
})
cat(sprintf("%d\t%.4g\t%.4g\t%.4g\t%.17g\n", N, ld, gr, fi, value))
