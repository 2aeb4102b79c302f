function results = bench_likelihood(sizes, dense_limit, long_sizes)
%BENCH_LIKELIHOOD  Time of log-likelihood + gradient + Fisher information of fGn, layer against dense chol and Durbin.
%   RESULTS = BENCH_LIKELIHOOD(SIZES, DENSE_LIMIT) times, for fractional
%   Gaussian noise with theta = [H, sigma^2] (p = 2, H = 0.8) and one
%   series of N values, for every N in SIZES (default 1000, 4000, 16000,
%   64000, plus 8000 for the dense comparison):
%
%     layer   ts_model + ts_loglik + ts_fisher (default route: superfast
%             for N > 1000), and within it
%     MEX     the same three calls of TS_MODEL_MEX, the C++ model, made
%             directly with the arguments the ts_* functions pass (the
%             layer's own time is the rest: argument checks, the state
%             struct); "ratio" = layer / MEX
%     schur   the layer on the route ts_model(..., 'path', 'schur')
%             (Levinson-Durbin and the step-down, O(N^2)), N <= 64000
%     direct  the same with ts_model(..., 'direct') (Fisher traces term by
%             term, O(N^2)), N <= 2*DENSE_LIMIT
%     dense   chol, the log-likelihood, inv(Sigma)*S_i and the traces
%             (N <= DENSE_LIMIT, default 8000)
%     Durbin  the Levinson-Durbin recursion in Octave for log det(Sigma)
%             and inv(Sigma)*x: the log-likelihood alone
%
%   and prints a table, the speed-up over dense and the fitted growth
%   exponent of the layer's time. A second table, for every N in
%   LONG_SIZES (default 4000, 16000, 32000, 128000, 1e6), times the
%   log-likelihood alone (ts_model(acf) + ts_loglik) and with its gradient
%   in H (p = 1), and the MEX calls within them. The layer and MEX
%   columns are the best of 6 runs (4 from N = 64000) in the first table,
%   of 5 (one at 1e6) in the second; the other columns one run. Run
%   single-threaded: OPENBLAS_NUM_THREADS=1 octave-cli ...
%
%   See also TS_MODEL, TS_LOGLIK, TS_FISHER.

if nargin < 1 || isempty(sizes)
  sizes = [1000, 4000, 8000, 16000, 64000];
end
if nargin < 2 || isempty(dense_limit)
  dense_limit = 8000;
end
if nargin < 3
  long_sizes = [4000, 16000, 32000, 128000, 1e6];
end
H = 0.8;
fprintf('fGn, H = %.2f, p = 2 (H, sigma^2), one series; %s\n', H, blas_name());
fprintf('%7s | %9s %9s %6s | %9s %9s | %9s %8s | %9s\n', 'N', 'layer s', 'MEX s', ...
        'ratio', 'schur s', 'direct s', 'dense s', 'speedup', 'Durbin s');
results = struct('N', {}, 'layer', {}, 'mex', {}, 'schur', {}, 'direct', {}, 'dense', {}, ...
                 'durbin', {});
for N = sizes
  [acf, dacf] = fgn(H, N);
  randn('state', N);
  x = fgn_sample(acf);
  runs = 6;
  if N >= 64000
    runs = 4;
  end
  layer = inf;
  mex = inf;
  for k = 1:runs
    % The two in turns, each first every other run (the first of a pair
    % pays for memory the other finds ready).
    if mod(k, 2) == 0
      mex = min(mex, mex_seconds(acf, dacf, x, 2));
    end
    started = tic;
    M = ts_model(acf, dacf);
    [ll, grad] = ts_loglik(M, x);
    F = ts_fisher(M);
    layer = min(layer, toc(started));
    if mod(k, 2) == 1
      mex = min(mex, mex_seconds(acf, dacf, x, 2));
    end
  end
  schur = NaN;
  if N <= 64000
    started = tic;
    M = ts_model(acf, dacf, [], 'fft', 'path', 'schur');
    ts_loglik(M, x);
    ts_fisher(M);
    schur = toc(started);
  end
  direct = NaN;
  if N <= 2 * dense_limit
    started = tic;
    M = ts_model(acf, dacf, [], 'direct');
    ts_loglik(M, x);
    ts_fisher(M);
    direct = toc(started);
  end
  dense = NaN;
  if N <= dense_limit
    started = tic;
    [lld, gradd, Fd] = dense_terms(acf, dacf, x);
    dense = toc(started);
    if abs(lld - ll) > 1e-8 * abs(lld) || norm(gradd - grad) > 1e-6 * norm(gradd) ...
       || norm(Fd - F) > 1e-6 * norm(Fd)
      error('bench_likelihood: layer and dense differ at N = %d', N);
    end
  end
  durbin = NaN;
  if N <= 16000
    started = tic;
    lldur = durbin_loglik(acf, x);
    durbin = toc(started);
    if abs(lldur - ll) > 1e-8 * abs(ll)
      error('bench_likelihood: layer and Durbin differ at N = %d', N);
    end
  end
  fprintf('%7d | %9.4f %9.4f %6.3f | %9.3f %9.3f | %9.2f %8.0f | %9.3f\n', N, layer, mex, ...
          layer / mex, schur, direct, dense, dense / layer, durbin);
  results(end+1) = struct('N', N, 'layer', layer, 'mex', mex, 'schur', schur, 'direct', direct, ...
                          'dense', dense, 'durbin', durbin);
end
Ns = [results.N];
times = [results.layer];
if numel(Ns) > 1
  slope = polyfit(log(Ns), log(times), 1);
  fprintf('growth exponent of the layer time: %.2f (least squares over N = %d .. %d), %.2f (last two sizes)\n', ...
          slope(1), min(Ns), max(Ns), log(times(end) / times(end-1)) / log(Ns(end) / Ns(end-1)));
end
fprintf('layer time / MEX time: %s\n', sprintf(' %.3f', [results.layer] ./ [results.mex]));
long_loglik(H, long_sizes);
end

function long_loglik(H, sizes)
% Log-likelihood alone and with its gradient in H, best of 5 (one run at 1e6).
fprintf('\n%8s | %10s %10s | %10s %10s\n', 'N', 'loglik s', 'MEX s', 'll+grad s', 'MEX s');
times = zeros(2, numel(sizes));
for q = 1:numel(sizes)
  N = sizes(q);
  [acf, dacf] = fgn(H, N);
  randn('state', N);
  x = fgn_sample(acf);
  best = inf(1, 4);
  for k = 1:(1 + 4 * (N < 1e6))
    t = zeros(1, 4);
    for part = 1:2       % p = 0, then p = 1; layer and MEX in turns as above
      derivatives = dacf(:, 1:part - 1);
      if mod(k, 2) == 0
        t(2 * part) = mex_seconds(acf, derivatives, x, 1);
      end
      started = tic;
      M = ts_model(acf, derivatives);
      ts_loglik(M, x);
      t(2 * part - 1) = toc(started);
      if mod(k, 2) == 1
        t(2 * part) = mex_seconds(acf, derivatives, x, 1);
      end
    end
    best = min(best, t);
  end
  times(:, q) = best([1, 3]);
  fprintf('%8d | %10.4f %10.4f | %10.4f %10.4f\n', N, best);
end
if numel(sizes) > 1
  alone = polyfit(log(sizes), log(times(1, :)), 1);
  with_gradient = polyfit(log(sizes), log(times(2, :)), 1);
  fprintf('growth exponent (least squares over N = %d .. %d): log-lik %.2f, with gradient %.2f\n', ...
          min(sizes), max(sizes), alone(1), with_gradient(1));
end
end

function seconds = mex_seconds(acf, dacf, x, calls)
% The C++ part of the layer: ts_model_mex's create, log-likelihood (and
% gradient) and, with CALLS = 2, Fisher information, as the ts_* functions
% call it for this model (default options).
started = tic;
options = [0; 1000; 0];
state = cell(1, 6);
[state{:}] = ts_model_mex(0, acf, dacf, [], options);
state = [{acf, dacf, []}, state(1:5), {options}, state(6)];
[ll, grad] = ts_model_mex(1, state{:}, x, []); %#ok<ASGLU>
if calls > 1
  ts_model_mex(2, state{:}, [], 1);
end
seconds = toc(started);
end

function name = blas_name()
if exist('OCTAVE_VERSION', 'builtin')
  name = ['BLAS: ', strtrim(version('-blas')), ', OPENBLAS_NUM_THREADS=', getenv('OPENBLAS_NUM_THREADS')];
else
  name = ['MATLAB ', version];
end
end

function [acf, dacf] = fgn(H, N)
% Autocovariance of unit-variance fGn and its derivatives in H and sigma^2.
k = (0:N-1)';
u = @(t, m) abs(t) .^ (2*H) .* (2 * log(max(abs(t), 1))) .^ m;
lag = @(m) (u(k + 1, m) - 2 * u(k, m) + u(k - 1, m)) / 2;
acf = lag(0);
dacf = [lag(1), acf];
end

function x = fgn_sample(acf)
% Exact sample by circulant embedding (the embedding of fGn is nonnegative).
N = numel(acf);
c = [acf; acf(N-1:-1:2)];
lambda = max(real(fft(c)), 0);
m = numel(c);
z = (randn(m, 1) + 1i * randn(m, 1)) .* sqrt(lambda / m);
x = real(fft(z));
x = x(1:N);
end

function [ll, grad, F] = dense_terms(acf, dacf, x)
% Dense: chol, solves, inv(Sigma)*S_i, traces.
N = numel(acf);
R = chol(toeplitz(acf));
z = R' \ x;
r = R \ z;
ll = -(N * log(2*pi) + 2 * sum(log(diag(R))) + z' * z) / 2;
Ri = inv(R);
P = Ri * Ri';
p = size(dacf, 2);
Ms = cell(1, p);
grad = zeros(p, 1);
for i = 1:p
  Si = toeplitz(dacf(:, i));
  Ms{i} = P * Si;
  grad(i) = (-trace(Ms{i}) + r' * Si * r) / 2;
end
F = zeros(p);
for i = 1:p
  for j = 1:p
    F(i, j) = sum(sum(Ms{i} .* Ms{j}')) / 2;
  end
end
end

function ll = durbin_loglik(acf, x)
% Levinson-Durbin: log det from the prediction error variances, and the
% solve inv(Sigma)*x by the Levinson recursion, O(N^2) in Octave.
N = numel(acf);
a = 1;
v = acf(1);
logdet = log(v);
s = x(1) / acf(1);
for k = 1:N-1
  kappa = -(a' * acf(k+1:-1:2)) / v;
  a = [a; 0] + kappa * [0; a(end:-1:1)];
  v = v * (1 - kappa^2);
  logdet = logdet + log(v);
  % extend the solution of the order-k system to order k+1
  b = flipud(a);
  mu = (x(k+1) - acf(k+1:-1:2)' * s) / v;
  s = [s; 0] + mu * b;
end
ll = -(N * log(2*pi) + logdet + x' * s) / 2;
end
