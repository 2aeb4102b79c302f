## Tests of the likelihood layer (likelihood/ts_*.m) against dense formulas
## on small N: the covariance Sigma = toeplitz(acf) formed, its inverse,
## determinant and traces taken with Octave's dense algebra. Run with the
## staged folder dist/octave and this folder on the path:
##   octave-cli -q -H --eval "exit (! test ('likelihood_test'))"
##
## Tolerance: a result of the layer must lie within 100*N*eps*cond(Sigma)
## times the magnitude of its dense value (the dense value itself carries
## errors of N*eps*cond(Sigma)); the test covariances have cond <= 1e3, so
## a wrong term, sign or index shows as an error of order 1.

## Dense values of every quantity the layer returns, for k series x.
%!function d = dense_values (acf, dacf, d2acf, x, mu, dmu, d2mu)
%!  N = numel (acf);  p = columns (dacf);  k = columns (x);
%!  S = toeplitz (acf);  P = inv (S);
%!  e = x - mu;  r = P * e;
%!  d.ll = -(k * (N * log (2*pi) + log (det (S))) + sum (sum (e .* r))) / 2;
%!  d.grad = zeros (p, 1);  d.F = zeros (p);  d.H = zeros (p);
%!  for i = 1:p
%!    Si = toeplitz (dacf(:, i));
%!    d.grad(i) = (-k * trace (P * Si) + sum (sum (r .* (Si * r)))) / 2 + sum (dmu(:, i)' * r);
%!    for j = 1:p
%!      Sj = toeplitz (dacf(:, j));
%!      d.F(i, j) = k * (trace (P * Si * P * Sj) / 2 + dmu(:, i)' * P * dmu(:, j));
%!      if (! isempty (d2acf))
%!        Sij = toeplitz (d2acf(:, i, j));
%!        d.H(i, j) = k * (-trace (P * Sij) + trace (P * Si * P * Sj)) / 2 ...
%!                    + sum (sum (r .* (Sij * r))) / 2 - sum (sum ((Si * r) .* (P * Sj * r))) ...
%!                    - sum (dmu(:, j)' * P * Si * r) - sum (dmu(:, i)' * P * Sj * r) ...
%!                    - k * dmu(:, i)' * P * dmu(:, j) + sum (d2mu(:, i, j)' * r);
%!      endif
%!    endfor
%!  endfor
%!endfunction

## AR(1) with theta = [phi, s2] (innovation variance s2) and fGn with
## theta = [H, s2]: autocovariance, first and second derivatives.
%!function [acf, dacf, d2acf] = model_case (kind, N, theta)
%!  k = (0:N-1)';
%!  switch (kind)
%!    case "ar1"
%!      phi = theta(1);  s2 = theta(2);  c = 1 - phi^2;
%!      g = phi .^ k / c;
%!      dg = k .* phi .^ max (k - 1, 0) / c + 2 * phi .^ (k + 1) / c^2;
%!      d2g = k .* (k - 1) .* phi .^ max (k - 2, 0) / c + 2 * k .* phi .^ k / c^2 ...
%!            + 2 * (k + 1) .* phi .^ k / c^2 + 8 * phi .^ (k + 2) / c^3;
%!    case "fgn"
%!      H = theta(1);  s2 = theta(2);
%!      u = @(t, m) abs (t) .^ (2*H) .* (2 * log (max (abs (t), 1))) .^ m;
%!      lag = @(m) (u (k + 1, m) - 2 * u (k, m) + u (k - 1, m)) / 2;
%!      g = lag (0);  dg = lag (1);  d2g = lag (2);
%!  endswitch
%!  acf = s2 * g;
%!  dacf = [s2 * dg, g];
%!  d2acf = zeros (N, 2, 2);
%!  d2acf(:, 1, 1) = s2 * d2g;  d2acf(:, 1, 2) = dg;  d2acf(:, 2, 1) = dg;
%!endfunction

%!function check_close (got, want, tol, what)
%!  scale = max (norm (want(:), Inf), 1e-300);
%!  err = norm (got(:) - want(:), Inf) / scale;
%!  if (! (err <= tol))
%!    error ("%s: relative error %.2g above %.2g", what, err, tol);
%!  endif
%!endfunction

## Every output against dense algebra: p = 1 and 2, one and three series,
## zero mean, a constant mean, a mean with first and second derivatives.
%!test
%! randn ("state", 7);
%! cases = {"ar1", 12, [0.6, 1.5], 1, 2; "ar1", 9, [-0.4, 0.8], 3, 1; ...
%!          "fgn", 16, [0.75, 2.0], 2, 2; "fgn", 7, [0.3, 1.0], 1, 1; "fgn", 1, [0.7, 1.3], 2, 2};
%! for c = 1:rows (cases)
%!   [kind, N, theta, k, p] = cases{c, :};
%!   [acf, dacf, d2acf] = model_case (kind, N, theta);
%!   dacf = dacf(:, 1:p);  d2acf = d2acf(:, 1:p, 1:p);
%!   x = chol (toeplitz (acf))' * randn (N, k) + 0.3;
%!   t = (1:N)' / N;
%!   mu = 0.3 + 0.1 * t;  dmu = [t, t.^2](:, 1:p);
%!   d2mu = zeros (N, p, p);  d2mu(:, 1, 1) = sin (t);
%!   tol = 100 * N * eps * cond (toeplitz (acf));
%!   what = sprintf ("%s N=%d k=%d p=%d", kind, N, k, p);
%!   M = ts_model (acf, dacf, d2acf);
%!   d = dense_values (acf, dacf, d2acf, x, mu, dmu, d2mu);
%!   [ll, grad] = ts_loglik (M, x, mu, dmu);
%!   check_close (ll, d.ll, tol, [what, " loglik"]);
%!   check_close (grad, d.grad, tol, [what, " gradient"]);
%!   check_close (ts_fisher (M, dmu, k), d.F, tol, [what, " Fisher"]);
%!   check_close (ts_hessian (M, x, mu, dmu, d2mu), d.H, tol, [what, " Hessian"]);
%!   b = randn (N, 2);
%!   check_close (ts_solve (M, b), toeplitz (acf) \ b, tol, [what, " solve"]);
%!   ## Without a mean model: the same as a zero dmu.
%!   d0 = dense_values (acf, dacf, [], x, 0 * mu, zeros (N, p), d2mu);
%!   [ll0, g0] = ts_loglik (M, x);
%!   check_close ([ll0; g0], [d0.ll; d0.grad], tol, [what, " zero mean"]);
%!   check_close (ts_fisher (M), d0.F / k, tol, [what, " Fisher, one series"]);
%!   Md = ts_model (acf, dacf, [], "direct");
%!   check_close (ts_fisher (Md, dmu, k), d.F, tol, [what, " Fisher, direct convolution"]);
%! endfor

## The gradient and the Hessian are the derivatives of the log-likelihood:
## central differences of ts_loglik in theta (h = 1e-5; error h^2 * third
## derivative, about 1e-8 relative here).
%!test
%! randn ("state", 3);
%! for kind = {"ar1", "fgn"}
%!   theta = [0.55, 1.2];
%!   N = 40;
%!   [acf, dacf, d2acf] = model_case (kind{1}, N, theta);
%!   x = chol (toeplitz (acf))' * randn (N, 2);
%!   M = ts_model (acf, dacf, d2acf);
%!   [~, grad] = ts_loglik (M, x);
%!   H = ts_hessian (M, x);
%!   h = 1e-5;
%!   for i = 1:2
%!     step = zeros (1, 2);  step(i) = h;
%!     [ap, dp] = model_case (kind{1}, N, theta + step);
%!     [am, dm] = model_case (kind{1}, N, theta - step);
%!     [lp, gp] = ts_loglik (ts_model (ap, dp), x);
%!     [lm, gm] = ts_loglik (ts_model (am, dm), x);
%!     check_close (grad(i), (lp - lm) / (2*h), 1e-7, sprintf ("%s dll/dtheta_%d", kind{1}, i));
%!     check_close (H(:, i), (gp - gm) / (2*h), 1e-6, sprintf ("%s Hessian column %d", kind{1}, i));
%!   endfor
%! endfor

## Forecasts against the dense conditional Gaussian formulas, with a mean.
%!test
%! randn ("state", 11);
%! for kind = {"ar1", "fgn"}
%!   N = 30;  h = 4;
%!   acf = model_case (kind{1}, N + h, [0.7, 1.1]);
%!   S = toeplitz (acf);
%!   x = chol (S(1:N, 1:N))' * randn (N, 3) + 2;
%!   mu = 2 + 0.01 * (1:N+h)';
%!   [f, v] = ts_forecast (ts_model (acf(1:N)), x, acf(N+1:N+h), mu);
%!   C = S(1:N, N+1:N+h);
%!   tol = 100 * N * eps * cond (S);
%!   check_close (f, mu(N+1:end) + C' * (S(1:N, 1:N) \ (x - mu(1:N))), tol, [kind{1}, " forecasts"]);
%!   check_close (v, diag (S(N+1:end, N+1:end) - C' * (S(1:N, 1:N) \ C)), tol, [kind{1}, " variances"]);
%! endfor
%!test
%! ## AR(1): the forecast is phi^t * x(N), its variance (1 - phi^(2t))/(1 - phi^2).
%! phi = 0.8;  N = 50;  acf = phi .^ (0:N+2)' / (1 - phi^2);
%! x = randn (N, 1);
%! [f, v] = ts_forecast (ts_model (acf(1:N)), x, acf(N+1:N+3));
%! assert (f, phi .^ (1:3)' * x(N), 1e-13);
%! assert (v, (1 - phi .^ (2 * (1:3)')) / (1 - phi^2), 1e-13);

## p = 0 is a model without parameters: a log-likelihood, an empty
## gradient, a 0-by-0 Fisher information.
%!test
%! acf = 0.5 .^ (0:9)';  x = (1:10)' / 10;
%! M = ts_model (acf);
%! [ll, grad] = ts_loglik (M, x);
%! S = toeplitz (acf);
%! assert (ll, -(10 * log (2*pi) + log (det (S)) + x' * (S \ x)) / 2, 1e-12);
%! assert (size (grad), [0, 1]);
%! assert (size (ts_fisher (M)), [0, 0]);
%! assert (ts_model (acf, []).p, 0);

%!function D = chol_pivots (S)
%!  ## Pivots of the LDL' factorization without pivoting.
%!  N = rows (S);  D = zeros (N);
%!  for j = 1:N
%!    D(j, j) = S(j, j);
%!    S(j+1:N, j+1:N) -= S(j+1:N, j) * S(j, j+1:N) / S(j, j);
%!  endfor
%!endfunction

## Not positive definite: the step-down finds a non-positive prediction
## error variance. The first autocovariance has exactly two negative
## pivots (det > 0, so log|det| alone looks fine), the second one.
%!test
%! two = [1; 0.95; 0.5; -0.3; 0.6; 0.2];
%! S = toeplitz (two);
%! piv = diag (chol_pivots (S));
%! assert (sum (piv < 0), 2);
%! assert (det (S) > 0);
%! one = [1; 1.2; 0.5];
%! assert (sum (diag (chol_pivots (toeplitz (one))) < 0), 1);
%! ## The two negative pivots are counted on both routes (det > 0 hides
%! ## them from log|det|), whether the route is chosen or forced.
%! for route = {"auto", "schur", "superfast"}
%!   try
%!     ts_model (two, "path", route{1});
%!     error ("no error for an acf with two negative pivots");
%!   catch err
%!     assert (! isempty (strfind (err.message, "not positive definite (2 negative pivots)")), ...
%!             [route{1}, ": ", err.message]);
%!   end_try_catch
%!   for a = {two, one, [1; 1; 1], [1; -1], [1; 1]}
%!     try
%!       ts_model (a{1}, "path", route{1});
%!       error ("no error for a non positive definite acf");
%!     catch err
%!       assert (! isempty (strfind (err.message, "not positive definite")), [route{1}, ": ", err.message]);
%!       assert (isempty (strfind (err.message, "accuracy check")), [route{1}, ": ", err.message]);
%!     end_try_catch
%!   endfor
%! endfor

## The two routes to x = inv(Sigma)*e_1 and log det: 'schur' (Levinson-Durbin
## and the step-down of the refined x) and 'superfast' (the factorization of
## toeplitz_terms: its superfast engine from N = 1024 on, Levinson-Durbin
## below).
## Both against dense algebra, and the choice 'auto' makes on each side of
## the crossover (given small here, so that the test stays fast).
%!test
%! randn ("state", 5);
%! cases = {"fgn", 60, [0.8, 1.5]; "ar1", 33, [0.9, 0.7]; "fgn", 1100, [0.7, 1.2]};
%! for c = 1:rows (cases)
%!   [kind, N, theta] = cases{c, :};
%!   [acf, dacf] = model_case (kind, N, theta);
%!   x = chol (toeplitz (acf))' * randn (N, 2);
%!   tol = 100 * N * eps * cond (toeplitz (acf));
%!   d = dense_values (acf, dacf, [], x, zeros (N, 1), zeros (N, 2), []);
%!   for route = {"schur", "superfast"}
%!     what = sprintf ("%s N=%d %s", kind, N, route{1});
%!     M = ts_model (acf, dacf, [], "fft", "path", route{1});
%!     assert (M.path, route{1});
%!     [ll, grad] = ts_loglik (M, x);
%!     check_close (ll, d.ll, tol, [what, " loglik"]);
%!     check_close (grad, d.grad, tol, [what, " gradient"]);
%!     check_close (ts_fisher (M, [], 2), d.F, tol, [what, " Fisher"]);
%!     check_close (ts_solve (M, x), toeplitz (acf) \ x, tol, [what, " solve"]);
%!   endfor
%!   assert (ts_model (acf, dacf, [], "fft", "crossover", N - 1).path, "superfast");
%!   assert (ts_model (acf, dacf, [], "fft", "crossover", N).path, "schur");
%!   assert (ts_model (acf, dacf, [], [], "path", "auto", "crossover", 0).path, "superfast");
%! endfor
%! ## The record of the superfast route: its factorization path and the
%! ## backward error of x, bounded (path 1 or 2, never 3 here).
%! M = ts_model (acf, dacf, [], "fft", "path", "superfast");
%! assert (M.record(1), 1);
%! assert (M.record(2) < 16 * log2 (2 * N) * eps);
%! ## The default: the step-down up to N = 512, toeplitz_terms above.
%! assert (ts_model (acf(1:512)).path, "schur");
%! assert (ts_model (acf(1:513)).path, "superfast");

## Not positive definite on the superfast route: toeplitz_terms counts the
## negative pivots (two here, det > 0), and a larger N with the same
## indefinite leading block is refused too.
%!test
%! two = [1; 0.95; 0.5; -0.3; 0.6; 0.2];
%! [~, ~, ~, ~, ~, negative] = toeplitz_terms (two, [1; zeros(5, 1)]);
%! assert (negative, 2);
%! try
%!   ts_model (two, [], [], "fft", "path", "superfast");
%!   error ("no error for an acf with two negative pivots");
%! catch err
%!   assert (! isempty (strfind (err.message, "not positive definite (2 negative pivots)")), err.message);
%! end_try_catch
%! for a = {[1; 1.2; 0.5], [two; zeros(1200, 1)], [1; 1; 1]}
%!   try
%!     ts_model (a{1}, [], [], "fft", "crossover", 0);
%!     error ("no error for a non positive definite acf");
%!   catch err
%!     assert (! isempty (strfind (err.message, "not positive definite")), err.message);
%!   end_try_catch
%! endfor

## Where toeplitz_terms cannot bound its error (path 3: its superfast
## factorization failed the check above N = 40000; a random indefinite acf
## does that), neither x nor its pivot count is trusted: the forced
## superfast route is an error (redoing it by the O(N^2) schur route is
## left to 'auto'), and 'auto' falls back to the schur route, which finds
## the matrix indefinite by its own pivots.
%!test
%! rand ("state", 5);
%! a = 2 * rand (50000, 1) - 1;  a(1) = 1.5;
%! [~, ~, ~, ~, ~, ~, record] = toeplitz_terms (a, [1; zeros(49999, 1)]);
%! assert (record(1), 3);
%! try
%!   ts_model (a, [], [], "fft", "path", "superfast");
%!   error ("no error where the superfast route's error is not bounded");
%! catch err
%!   assert (! isempty (strfind (err.message, "failed its accuracy check")), err.message);
%! end_try_catch
%! ## Up to N = 40000 the forced route redoes the check by the schur route:
%! ## an indefinite acf is reported as such, not as a failed accuracy check.
%! try
%!   ts_model (a(1:5000), "path", "superfast");
%!   error ("no error for a random indefinite acf");
%! catch err
%!   assert (! isempty (strfind (err.message, "not positive definite")), err.message);
%! end_try_catch
%! try
%!   ts_model (a);
%!   error ("no error for a random indefinite acf");
%! catch err
%!   ## from the schur route's own pivots, not from the untrusted count
%!   assert (! isempty (strfind (err.message, "not positive definite")), err.message);
%! end_try_catch

## Options right after the arrays mean what they mean after CONVOLUTION:
## the same model, to the bit.
%!test
%! [acf, dacf, d2acf] = model_case ("fgn", 40, [0.7, 1.3]);
%! same = @(A, B) assert (isequal (A, B));
%! same (ts_model (acf, dacf, "path", "schur"), ts_model (acf, dacf, [], [], "path", "schur"));
%! same (ts_model (acf, "path", "superfast"), ts_model (acf, [], [], [], "path", "superfast"));
%! same (ts_model (acf, dacf, d2acf, "crossover", 0), ts_model (acf, dacf, d2acf, "fft", "crossover", 0));
%! same (ts_model (acf, dacf, "convolution", "direct"), ts_model (acf, dacf, [], "direct"));
%! assert (ts_model (acf, dacf, "path", "schur").path, "schur");
%! assert (ts_model (acf, dacf, d2acf, "direct", "path", "superfast").path, "superfast");

## A mean of N values for ts_forecast is the observed mean (future mean
## zero), N+h values the observed and the future means; ts_loglik takes the
## same N values.
%!test
%! N = 20;  h = 3;
%! acf = 0.7 .^ (0:N+h-1)';
%! M = ts_model (acf(1:N));
%! x = sin ((1:N)') + 2;
%! mu = 2 + 0.01 * (1:N+h)';
%! [f1, v1] = ts_forecast (M, x, acf(N+1:end), mu);
%! [f0, v0] = ts_forecast (M, x, acf(N+1:end), mu(1:N));
%! assert (f1, f0 + mu(N+1:end), 4 * eps * norm (f1, Inf));
%! assert (v1, v0);
%! S = toeplitz (acf);
%! assert (f0, S(N+1:end, 1:N) * (S(1:N, 1:N) \ (x - mu(1:N))), 1e-12);
%! assert (ts_loglik (M, x, mu(1:N)), ts_loglik (M, x - mu(1:N)));

## p = 0: ts_hessian gives a 0-by-0 Hessian, with or without d2acf.
%!test
%! acf = 0.5 .^ (0:9)';  x = (1:10)' / 10;
%! assert (size (ts_hessian (ts_model (acf), x)), [0, 0]);
%! assert (size (ts_hessian (ts_model (acf, [], []), x, 0.1)), [0, 0]);

## Which arrays are series: the columns. A row of N values (N > 1) is one
## series; with N = 1 a 1-by-k row is k series of one value each.
%!test
%! acf = 0.6 .^ (0:4)';  M = ts_model (acf, acf);
%! x = [0.3; -1; 0.2; 0.8; 0.1];
%! [l1, g1] = ts_loglik (M, x);
%! [l2, g2] = ts_loglik (M, x');
%! assert ([l1; g1], [l2; g2], 0);
%! assert (ts_solve (M, x'), ts_solve (M, x), 0);
%! M1 = ts_model (2, 1);
%! [lk, gk] = ts_loglik (M1, [0.5, -1, 2]);
%! l = 0;  g = 0;
%! for v = [0.5, -1, 2]
%!   [lv, gv] = ts_loglik (M1, v);
%!   l += lv;  g += gv;
%! endfor
%! assert ([lk; gk], [l; g], 4 * eps * abs ([l; g]));
%! assert (size (ts_solve (M1, [1, 2, 3])), [1, 3]);
%! assert (size (ts_forecast (ts_model (2), [1, 2, 3], 0.5)), [1, 3]);

## A quadratic form that overflows on a finite positive definite case (data
## scaled by 1e155 .. 1e300): the log-likelihood is -Inf, as dense chol's
## is, with a warning, and nothing is NaN.
%!test
%! [acf, dacf] = model_case ("ar1", 30, [0.5, 1]);
%! x = sin ((1:30)');
%! R = chol (toeplitz (acf));
%! for scale = [1e155, 1e200, 1e300]
%!   z = R' \ (scale * x);
%!   assert (-(30 * log (2*pi) + 2 * sum (log (diag (R))) + z' * z) / 2, -Inf);
%!   for route = {"schur", "superfast"}
%!     M = ts_model (acf, dacf, "path", route{1});
%!     lastwarn ("");
%!     shown = evalc ("[ll, grad] = ts_loglik (M, scale * x);");
%!     [~, id] = lastwarn ();
%!     assert (! isempty (strfind (shown, "overflows: the log-likelihood is -Inf")), shown);
%!     assert (id, "ts_loglik:overflow");
%!     assert (ll, -Inf);
%!     assert (! any (isnan (grad)), sprintf ("%s %g: NaN in the gradient", route{1}, scale));
%!   endfor
%! endfor
%! ## Just below, the values are finite and no warning is given.
%! lastwarn ("");
%! ll = ts_loglik (ts_model (acf), 1e150 * x);
%! assert (isfinite (ll));
%! assert (lastwarn (), "");

## Bad input: every call a clear error with its message.
%!shared M
%! k = (0:7)';
%! M = ts_model (0.6 .^ k, [k .* 0.6 .^ max(k - 1, 0), 0.6 .^ k]);
%!error <acf must not contain NaN> ts_model ([1; NaN; 0.2])
%!error <acf must not contain NaN> ts_model ([1; Inf; 0.2])
%!error <acf\(1\) is the variance> ts_model ([0; 0.1])
%!error <acf must be a nonempty real vector> ts_model ([])
%!error <acf must be a nonempty real vector> ts_model (ones (3))
%!error <dacf must have 3 rows> ts_model ([1; 0.5; 0.2], ones (4, 1))
%!error <d2acf must be N-by-1-by-1> ts_model ([1; 0.5; 0.2], ones (3, 1), ones (3, 2))
%!error <dacf must not contain NaN> ts_model ([1; 0.5; 0.2], [1; NaN; 0])
%!error <x must have 8 rows> ts_loglik (M, ones (7, 1))
## NaN marks a missing value: the last one missing is the likelihood of the
## first seven under their own model; Inf is refused.
%!assert (ts_loglik (M, [ones(7, 1); NaN]), ts_loglik (ts_model (M.acf(1:7)), ones (7, 1)), 1e-13 * 8)
%!error <x must not contain Inf> ts_loglik (M, [ones(7, 1); -Inf])
%!error <mu must have 8 rows> ts_loglik (M, ones (8, 1), ones (5, 1))
%!error <dmu must be N-by-2> ts_loglik (M, ones (8, 1), 0, ones (8, 1))
%!error <x must be a real numeric array> ts_loglik (M, 'abcdefgh')
%!error <x must be a real numeric array> ts_loglik (M, ones (8, 1) * 1i)
%!error <model from ts_model> ts_loglik (struct (), ones (8, 1))
%!error <no second derivatives> ts_hessian (M, ones (8, 1))
%!error <k, the number of series> ts_fisher (M, [], 0)
%!error <acf_ahead must not contain NaN> ts_forecast (M, ones (8, 1), [0.1; NaN])
%!error <mu must have 8 rows \(N, the observed values\) or 10> ts_forecast (M, ones (8, 1), [0.1; 0.05], ones (9, 1))
%!error <b must have 8 rows> ts_solve (M, ones (3, 1))
%!error <usage> ts_loglik (M)
%!error <convolution must be 'fft' or 'direct'> ts_model ([1; 0.5], [], [], "exact")
%!error <path must be 'auto', 'schur' or 'superfast'> ts_model ([1; 0.5], [], [], "fft", "path", "fast")
%!error <crossover must be a nonnegative number> ts_model ([1; 0.5], [], [], "fft", "crossover", -1)
%!error <unknown option 'paths'> ts_model ([1; 0.5], [], [], "fft", "paths", "auto")
%!error <usage> ts_model ([1; 0.5], [], [], "fft", "path")
%!error <usage> ts_model ([1; 0.5], "path")
%!error <unknown option 'paths'> ts_model ([1; 0.5], [], "paths", "auto")
%!error <unknown option 'paths'> ts_model ([1; 0.5], "paths", "auto")
%!error <path must be 'auto', 'schur' or 'superfast'> ts_model ([1; 0.5], [0; 1], "path", 3)
%!error <convolution must be 'fft' or 'direct'> ts_model ([1; 0.5], "convolution", "exact")
%!error <d2acf must not contain NaN> ts_model ([1; 0.5; 0.2], ones (3, 1), [1; NaN; 0])
%!error <x must have 8 rows> ts_loglik (M, ones (1, 7))
%!error <dmu must have 8 rows> ts_fisher (M, ones (7, 2))
%!error <d2mu must be N-by-2-by-2> ts_hessian (ts_model (M.acf, M.dacf, zeros (8, 2, 2)), ones (8, 1), [], [], ones (8, 2))
%!error <acf_ahead must be a nonempty vector> ts_forecast (M, ones (8, 1), [])
%!error <b must not contain Inf> ts_solve (M, [ones(7, 1); Inf])

## Every help text is whole (a blank line would cut it short) and its
## example runs.
%!test
%! for name = {"ts_model", "ts_loglik", "ts_fisher", "ts_hessian", "ts_forecast", "ts_solve"}
%!   text = help (name{1});
%!   assert (! isempty (strfind (text, "See also")), [name{1}, ": help text cut short"]);
%!   assert (! isempty (strfind (text, "Example")), [name{1}, ": no example"]);
%! endfor
%!test
%! for name = {"ts_model", "ts_loglik", "ts_fisher", "ts_forecast", "ts_solve"}
%!   text = help (name{1});
%!   lines = strsplit (text(strfind (text, "Example")(1):strfind (text, "See also")(1) - 1), "\n");
%!   code = strjoin (lines(2:end), "\n");
%!   randn ("state", 1);
%!   evalc (code);
%! endfor
