function result = demo_fit_fgn (N, N_dense, figure_file)
%DEMO_FIT_FGN  Fractional Gaussian noise from its name to a fitted model, with its figure.
%   DEMO_FIT_FGN draws N = 20000 values of fractional Gaussian noise with
%   Hurst parameter H = 0.8 and scale s2 = 2 (TS_SIMULATE: exact, by
%   circulant embedding), fits theta = [H; s2] by maximum likelihood from
%   the poor start H = 0.6, s2 = 1 (TS_FIT), and prints the table of the
%   fit (TS_FIT_SUMMARY), forecasts of the next values with 95% prediction
%   intervals (TS_FIT_FORECAST) and the Ljung-Box test of the standardized
%   innovations (TS_FIT_DIAGNOSTICS). It saves the figure of the fit
%   (TS_FIT_PLOT: the series' last 500 values with the forecast of the next
%   50 and their intervals, the residuals' sample autocovariance beside the
%   fitted one) as FIGURE_FILE, by default build/figures/fit_fgn.png.
%
%   Before that, the same fit of the first N_DENSE = 500 values is set
%   beside dense algebra on toeplitz(acf) (chol, with the BLAS Octave
%   loaded; acf and its derivatives from TS_ACF):
%     - the log-likelihood at the fit's estimates, and the standard errors
%       sqrt(diag(inv(F))) with F(i,j) = tr(inv(Sigma)*S_i*inv(Sigma)*S_j)/2,
%       both within 10*N_DENSE*eps*cond1(Sigma) (at least 1e-10) relative;
%     - the estimates, within 1e-6 of the dense maximum of the likelihood
%       with s2 profiled out (Octave's FMINBND over H; at its tolerance
%       TolX = 1e-10 the flat log-likelihood leaves it about 1e-8 from the
%       maximum).
%   The demo stops with an error when a value leaves its dense one by more
%   than its tolerance, when the fit does not converge, when an estimate is
%   more than 5 standard errors from the value simulated with, or when no
%   figure is written.
%
%   RESULT = DEMO_FIT_FGN(N, N_DENSE, FIGURE_FILE) returns the struct with
%   fields res (the TS_FIT result of all N values), dense (the differences
%   of the N_DENSE fit from dense algebra, each divided by its tolerance)
%   and figure (the PNG's name). N_DENSE defaults to min(N, 500).
%
%   See also TS_SIMULATE, TS_FIT, TS_FIT_SUMMARY, TS_FIT_FORECAST,
%   TS_FIT_DIAGNOSTICS, TS_FIT_PLOT, TS_ACF, DEMO_TIME_SERIES.

if nargin < 1 || isempty (N)
  N = 20000;
end
if nargin < 2 || isempty (N_dense)
  N_dense = min (N, 500);
end
if nargin < 3 || isempty (figure_file)
  figure_file = fullfile ('build', 'figures', 'fit_fgn.png');
end
if isempty (which ('ts_family_mex'))
  error ('demo_fit_fgn: ts_family_mex is not on the path (run build.sh, then addpath dist/octave)');
end
truth = [0.8; 2];
start = [0.6; 1];
x = ts_simulate ('fgn', truth, N, 1, 20000);
fprintf ('\nFractional Gaussian noise, H = %g, s2 = %g: %d values, circulant embedding\n', ...
         truth(1), truth(2), N);
fprintf ('Maximum likelihood from H = %g, s2 = %g (ts_fit)\n', start(1), start(2));

% The first N_dense values: the fit beside dense chol.
fprintf ('\nThe first %d values beside dense algebra on toeplitz(acf) (BLAS: %s)\n', N_dense, ...
         version ('-blas'));
res_dense = ts_fit (x(1:N_dense), 'fgn', 'start', start);
started = tic ();
dense = dense_fit (x(1:N_dense), res_dense.params);
dense_seconds = toc (started);
tolerance = max (10 * N_dense * eps * dense.cond1, 1e-10);
layer = [res_dense.llf; res_dense.params; res_dense.bse];
other = [dense.llf; dense.params; dense.bse];
difference = abs (layer - other) ./ abs (other);
bound = [tolerance; 1e-6; 1e-6; tolerance; tolerance];
labels = {'log-likelihood', 'H', 's2', 'std err H', 'std err s2'};
fprintf ('%-16s %22s %22s %10s %10s\n', '', 'ts_fit', 'dense', 'rel diff', 'tolerance');
for i = 1:numel (labels)
  fprintf ('%-16s %22.14g %22.14g %10.1e %10.1e\n', labels{i}, layer(i), other(i), ...
           difference(i), bound(i));
end
fprintf (['(dense: log-likelihood and standard errors at ts_fit''s estimates, estimates from ', ...
          'fminbnd; cond1(Sigma) = %.3g)\n'], dense.cond1);
fprintf ('ts_fit %.3f s, dense algebra %.2f s (%d likelihoods by chol)\n', res_dense.seconds, ...
         dense_seconds, dense.evaluations);
worst = max (difference ./ bound);
if ~(worst <= 1)
  error ('demo_fit_fgn: the fit differs from dense algebra by %.3g times the tolerance', worst);
end

% All N values.
fprintf ('\nAll %d values\n', N);
res = ts_fit (x, 'fgn', 'start', start);
ts_fit_summary (res);
if ~res.converged
  error ('demo_fit_fgn: the fit did not converge (%s)', res.status);
end
if any (abs (res.params - truth) > 5 * res.bse)
  error ('demo_fit_fgn: an estimate is more than 5 standard errors from its simulated value');
end
fprintf ('Simulated with H = %g, s2 = %g.\n', truth(1), truth(2));
fprintf (['Dense algebra at this size: of the order of %.0f minutes per likelihood (N^3 from ', ...
          '%d values), %.1f GB per matrix\n'], ...
         dense.loglik_seconds * (N / N_dense)^3 / 60, N_dense, 8 * N^2 / 1e9);
[f, lo, hi] = ts_fit_forecast (res, 5);
fprintf ('\nForecasts of the next 5 values with 95%% prediction intervals (ts_fit_forecast):\n');
fprintf ('  t = %d: %8.4f  [%8.4f, %8.4f]\n', [N + (1:5); f'; lo'; hi']);
[~, Q, p] = ts_fit_diagnostics (res, 20);
fprintf ('Standardized innovations (ts_fit_diagnostics): Ljung-Box Q = %.2f over 20 lags, ', Q);
fprintf ('p = %.3f\n', p);

folder = fileparts (figure_file);
if ~isempty (folder) && ~exist (folder, 'dir')
  mkdir (folder);
end
ts_fit_plot (res, figure_file);
if ~exist (figure_file, 'file')
  error ('demo_fit_fgn: no figure written to %s', figure_file);
end
fprintf ('Figure of the fit (ts_fit_plot): %s\n', figure_file);
result = struct ('res', res, 'dense', difference ./ bound, 'figure', figure_file);
end

function d = dense_fit (x, theta)
% Dense algebra on Sigma = toeplitz(acf): the log-likelihood and the
% standard errors from the expected Fisher information at THETA, and the
% maximum-likelihood estimates, s2 profiled out: s2(H) = x'*inv(A_H)*x/N
% for A_H the covariance at s2 = 1, H by FMINBND.
N = numel (x);
[acf, dacf] = ts_acf ('fgn', theta, N);
Sigma = toeplitz (acf);
R = chol (Sigma);
z = R' \ x;
d.llf = -(N * log (2 * pi) + 2 * sum (log (diag (R))) + z' * z) / 2;
d.cond1 = 1 / rcond (Sigma);
W = {R \ (R' \ toeplitz(dacf(:, 1))), R \ (R' \ toeplitz(dacf(:, 2)))};
F = zeros (2);
for i = 1:2
  for j = 1:2
    F(i, j) = sum (sum (W{i} .* W{j}')) / 2;
  end
end
d.bse = sqrt (diag (inv (F)));
[H, ~, ~, out] = fminbnd (@(H) -profile_loglik (x, H), 0.01, 0.99, optimset ('TolX', 1e-10));
[~, s2] = profile_loglik (x, H);
d.params = [H; s2];
d.evaluations = out.funcCount + 1;
d.loglik_seconds = Inf;       % one dense log-likelihood, the best of 3
for i = 1:3
  started = tic ();
  profile_loglik (x, H);
  d.loglik_seconds = min (d.loglik_seconds, toc (started));
end
end

function [ll, s2] = profile_loglik (x, H)
N = numel (x);
R = chol (toeplitz (ts_acf ('fgn', [H; 1], N)));
z = R' \ x;
s2 = z' * z / N;
ll = -(N * log (2 * pi * s2) + 2 * sum (log (diag (R))) + N) / 2;
end
