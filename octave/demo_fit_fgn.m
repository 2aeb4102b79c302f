function result = demo_fit_fgn(N, N_dense)
%DEMO_FIT_FGN  Maximum-likelihood fit of fractional Gaussian noise by Fisher scoring, never forming the covariance.
%   DEMO_FIT_FGN simulates N = 20000 values of fractional Gaussian noise
%   (exactly, by circulant embedding: Davies and Harte) with Hurst
%   parameter H = 0.8 and scale sigma^2 = 2, the autocovariance
%
%       acf(k) = sigma^2 * (|k+1|^(2H) - 2|k|^(2H) + |k-1|^(2H)) / 2,
%
%   and fits theta = [H; sigma^2] by Fisher scoring from the wrong guess
%   H = 0.6, sigma^2 = 1:
%
%       theta := theta + inv(F(theta)) * grad(theta),
%
%   with the exact log-likelihood, its gradient and the expected Fisher
%   information F from TS_MODEL, TS_LOGLIK and TS_FISHER (the step halved
%   while it leaves 0 < H < 1, sigma^2 > 0 or lowers the log-likelihood).
%   Each iteration prints the log-likelihood, the gradient's norm, the
%   scoring decrement grad'*inv(F)*grad, the parameters and its time; the
%   fit stops when the decrement is below 1e-9 (the log-likelihood is then
%   within about 5e-10 of its maximum) and prints the estimates with
%   standard errors sqrt(diag(inv(F))).
%
%   Before that, the same fit of the first N_DENSE = 500 values prints at
%   each iterate the layer's log-likelihood, gradient and Fisher
%   information beside dense ones (chol of toeplitz(acf), backslash, the
%   trace formulas, with the BLAS Octave loaded), with their relative
%   differences and the time of both. Dense algebra is O(N^3): at 500
%   values it takes 0.05 s an iterate with OpenBLAS and 0.3 s with the
%   reference BLAS, at 2000 values about 1 s and 30-40 s.
%   The gradient's difference is taken relative to the terms it is the
%   difference of, (|tr(inv(Sigma)*S_i)| + r'*S_i*r)/2, since the gradient
%   itself goes to zero. The demo stops with an error when a difference
%   exceeds 10*N*eps*cond1(Sigma) (cond1 from rcond; at least 1e-10).
%
%   RESULT = DEMO_FIT_FGN(N, N_DENSE) returns the struct with fields theta
%   (the estimates), se (their standard errors), iterations, and worst (the
%   largest difference from the dense values divided by its tolerance).
%   N_DENSE defaults to min(N, 500).
%
%   See also TS_MODEL, TS_LOGLIK, TS_FISHER, DEMO_TIME_SERIES.

if nargin < 1
  N = 20000;
end
if nargin < 2
  N_dense = min(N, 500);
end
for name = {'ts_model', 'ts_model_mex'}
  if isempty(which(name{1}))
    error('demo_fit_fgn: %s is not on the path (run build.sh, then addpath dist/octave)', name{1});
  end
end
truth = [0.8; 2];
guess = [0.6; 1];
randn('state', 20000);
x = simulate_fgn(truth, N);

fprintf('\nFractional Gaussian noise, H = %g, sigma^2 = %g: N = %d values simulated by circulant embedding\n', ...
        truth(1), truth(2), N);
fprintf('Maximum likelihood by Fisher scoring from H = %g, sigma^2 = %g (ts_model, ts_loglik, ts_fisher)\n', ...
        guess(1), guess(2));

% The first N_dense values: the layer beside dense chol at every iterate.
fprintf('\nThe first %d values, each iterate''s results beside dense chol-based ones (BLAS: %s):\n', ...
        N_dense, version('-blas'));
fprintf(['ll diff relative; grad diff relative to the terms (|tr(inv(Sigma)*S_i)| + r''*S_i*r)/2; ', ...
         'F diff relative in norm;\ntolerance 10*N*eps*cond1(Sigma); times: the layer''s ', ...
         'ts_model + ts_loglik + ts_fisher, and the dense values\n']);
fprintf('%3s %9s %9s %20s %9s %9s %9s %9s %9s %9s\n', 'it', 'H', 'sigma^2', 'log-likelihood', ...
        'll diff', 'grad diff', 'F diff', 'tolerance', 'layer', 'dense');
x_dense = x(1:N_dense);
report = @(it, theta, ll, g, F, seconds) report_dense(x_dense, it, theta, ll, g, F, seconds);
[theta_dense, ~, ~, history] = fisher_scoring(x_dense, guess, report);
worst = max(history(:, 1));
dense_time = median(history(:, 2));
fprintf('Estimates from %d values: H = %.6f, sigma^2 = %.6f; largest difference / tolerance: %.2g\n', ...
        N_dense, theta_dense, worst);
if ~(worst <= 1)
  error('demo_fit_fgn: the layer differs from dense chol by %.3g times the tolerance', worst);
end

% All N values.
fprintf('\nAll %d values\n', N);
fprintf('%3s %20s %10s %10s %9s %9s %8s\n', 'it', 'log-likelihood', '|gradient|', 'decrement', ...
        'H', 'sigma^2', 'time');
total = tic;
[theta, F, iterations, ~, evaluations, M] = fisher_scoring(x, guess, @report_long);
seconds = toc(total);
se = sqrt(diag(inv(F)));
fprintf('Fit of %d values in %.1f s (%d iterations, %d models built, %d of them for halved steps)\n', N, seconds, ...
        iterations, evaluations, evaluations - 1 - iterations);
fprintf('   H       = %.6f +- %.6f   (simulated with %g)\n', theta(1), se(1), truth(1));
fprintf('   sigma^2 = %.6f +- %.6f   (simulated with %g)\n', theta(2), se(2), truth(2));
fprintf('   standard errors from the inverse Fisher information; correlation of the estimates %.3f\n', ...
        -F(1, 2) / sqrt(F(1, 1) * F(2, 2)));
% Where the time goes, and what dense algebra would need at this size.
[a, da] = fgn_acf(theta(1), N + 3);
started = tic;
ts_model(theta(2) * a(1:N), [theta(2) * da(1:N), a(1:N)]);
fprintf(['   per model: ts_model of order %d takes %.0f ms (the factorization, refinement and\n', ...
         '   traces of the C++ model, ts_model_mex; route %s)\n'], N, 1000 * toc(started), M.path);
if N > N_dense
  fprintf('   dense chol-based values of order %d: about %.0f s per model (N^3 from %d values), %.1f GB per matrix\n', ...
          N, dense_time * (N / N_dense)^3, N_dense, 8 * N^2 / 1e9);
end
% The fitted model forecasts the next values (ts_forecast: gen_predict).
[f, variance] = ts_forecast(M, x, theta(2) * a(N+1:N+3));
fprintf('   forecasts of the next 3 values: %s, error standard deviations %s\n', ...
        sprintf(' %.4f', f), sprintf(' %.4f', sqrt(variance)));
if any(abs(theta - truth) > 5 * se)
  error('demo_fit_fgn: an estimate is more than 5 standard errors from its simulated value');
end
result = struct('theta', theta, 'se', se, 'iterations', iterations, 'worst', worst);
end

function [theta, F, iterations, history, evaluations, M] = fisher_scoring(x, theta, report)
% Fisher scoring from THETA until grad'*inv(F)*grad < 1e-9. REPORT(it,
% theta, ll, grad, F, seconds) prints every accepted iterate and returns a
% row of numbers; HISTORY holds the rows. EVALUATIONS counts the models
% built, halved steps included; M is the model at the estimate.
[ll, g, F, seconds, M] = layer_values(x, theta);
evaluations = 1;
history = report(0, theta, ll, g, F, seconds);
iterations = 0;
while g' * (F \ g) >= 1e-9
  if iterations == 50
    error('demo_fit_fgn: Fisher scoring did not converge in 50 iterations');
  end
  step = F \ g;
  for halving = 0:30
    candidate = theta + step / 2^halving;
    if candidate(1) <= 0 || candidate(1) >= 1 || candidate(2) <= 0
      continue
    end
    [ll_c, g_c, F_c, seconds, M_c] = layer_values(x, candidate);
    evaluations = evaluations + 1;
    if ll_c >= ll
      break
    end
  end
  theta = candidate;
  ll = ll_c;
  g = g_c;
  F = F_c;
  M = M_c;
  iterations = iterations + 1;
  history(end+1, :) = report(iterations, theta, ll, g, F, seconds);
end
end

function row = report_dense(x, it, theta, ll, g, F, seconds)
% One row of the layer against dense chol; ROW = [the largest difference
% divided by its tolerance, the dense algebra's time].
started = tic;
[ll_d, g_d, F_d, g_terms, Sigma] = dense_values(x, theta);
dense_seconds = toc(started);
cond1 = 1 / rcond(Sigma);
differences = [abs(ll - ll_d) / abs(ll_d), max(abs(g - g_d) ./ g_terms), norm(F - F_d) / norm(F_d)];
tolerance = max(10 * numel(x) * eps * cond1, 1e-10);
row = [max(differences) / tolerance, dense_seconds];
fprintf('%3d %9.6f %9.6f %20.12f %9.1e %9.1e %9.1e %9.1e %7.3f s %7.3f s\n', it, theta, ll, ...
        differences, tolerance, seconds, dense_seconds);
end

function row = report_long(it, theta, ll, g, F, seconds)
fprintf('%3d %20.10f %10.3e %10.3e %9.6f %9.6f %6.2f s\n', it, ll, norm(g), g' * (F \ g), ...
        theta, seconds);
row = seconds;
end

function [ll, g, F, seconds, M] = layer_values(x, theta)
% Log-likelihood, gradient and Fisher information in [H; sigma^2].
started = tic;
[a, da] = fgn_acf(theta(1), numel(x));
M = ts_model(theta(2) * a, [theta(2) * da, a]);
[ll, g] = ts_loglik(M, x);
F = ts_fisher(M);
seconds = toc(started);
end

function [ll, g, F, g_terms, Sigma] = dense_values(x, theta)
% The same by dense algebra: Sigma = R'*R (chol), W_i = inv(Sigma)*S_i,
% grad_i = (-tr(W_i) + r'*S_i*r)/2, F_ij = tr(W_i*W_j)/2.
N = numel(x);
[a, da] = fgn_acf(theta(1), N);
Sigma = toeplitz(theta(2) * a);
S = {toeplitz(theta(2) * da), toeplitz(a)};
R = chol(Sigma);
r = R \ (R' \ x);
ll = -(N * log(2 * pi) + 2 * sum(log(diag(R))) + x' * r) / 2;
W = cellfun(@(Si) R \ (R' \ Si), S, 'UniformOutput', false);
g = zeros(2, 1);
g_terms = zeros(2, 1);
F = zeros(2);
for i = 1:2
  quadratic = r' * S{i} * r;
  g(i) = (-trace(W{i}) + quadratic) / 2;
  g_terms(i) = (abs(trace(W{i})) + abs(quadratic)) / 2;
  for j = 1:2
    F(i, j) = sum(sum(W{i} .* W{j}')) / 2;
  end
end
end

function [a, da] = fgn_acf(H, N)
% Autocovariance of fGn with sigma^2 = 1 at lags 0 .. N-1 and its
% derivative in H. For k >= 2 the second difference of k^(2H), which
% cancels to k^(2H-2) from terms of k^(2H), is written without
% cancellation: with s = H*log(1 - 1/k^2) and d = 2H*atanh(1/k),
%   a(k)  = k^(2H) * (exp(s)*cosh(d) - 1)
%         = k^(2H) * (expm1(s)*cosh(d) + 2*sinh(d/2)^2),
%   da(k) = 2*log(k)*a(k) + k^(2H)*exp(s)*(cosh(d)*s/H + sinh(d)*d/H).
k = (2:N-1)';
s = H * log1p(-1 ./ k.^2);
d = 2 * H * atanh(1 ./ k);
power = k .^ (2 * H);
rest = power .* (expm1(s) .* cosh(d) + 2 * sinh(d / 2).^2);
drest = 2 * log(k) .* rest + power .* exp(s) .* (cosh(d) .* s + sinh(d) .* d) / H;
a = [1; 2^(2*H - 1) - 1; rest];
da = [0; 2^(2*H) * log(2); drest];
a = a(1:N);
da = da(1:N);
end

function x = simulate_fgn(theta, N)
% Davies-Harte: the circulant of order 2N whose first column is acf(0 .. N)
% and back has nonnegative eigenvalues lambda for fGn; the real part of
% fft(sqrt(lambda/2N) .* (z1 + i*z2)) has that circulant as covariance,
% and its first N values are exact fGn.
a = fgn_acf(theta(1), N + 1);
c = theta(2) * [a; a(N:-1:2)];
lambda = real(fft(c));
if min(lambda) < -1e-12 * max(lambda)
  error('demo_fit_fgn: the circulant embedding is not positive semidefinite');
end
w = fft(sqrt(max(lambda, 0) / (2 * N)) .* complex(randn(2 * N, 1), randn(2 * N, 1)));
x = real(w(1:N));
end
