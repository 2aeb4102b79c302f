function worst = demo_time_series(m, m_large)
%DEMO_TIME_SERIES  Every gen_* function on the covariance of an AR(2) series, beside dense algebra.
%   DEMO_TIME_SERIES builds, from the autocovariances (TS_ACF) of the
%   stationary AR(2) series
%
%       x(t) = 1.2*x(t-1) - 0.5*x(t-2) + e(t),   e(t) independent N(0, 1),
%
%   each function's inputs with its gen_*_inputs helper (the generator
%   straight from the autocovariance in O(N), the block matrix never
%   formed), calls every function and prints each result beside the value
%   that dense linear algebra gives (inv, chol, trace, backslash on the
%   blocks, formed for that column only), with the time of the helper, the
%   module and the dense algebra. The blocks are covariances of windows of
%   M consecutive values (default M = 300) and a simulated series x
%   supplies the vectors:
%
%     gen_terms, gen_curv*   A = cov of x(1:M), B = dA/dphi1: the Gaussian
%                            log-likelihood of x(1:M) and its derivative
%     gen_quad*              C = cov of x(M+1:2M) given x(1:M)
%     gen_cross*             x(1:M), x(M+1:2M) and x(M+2:2M+1): C and the
%                            regression H'*inv(C) of the third on the second
%                            (GEN_FROM_BLOCKS, each block by its lag)
%     gen_fastterms          the log-likelihood again, from [A, I; I, 0]
%     gen_predict*           forecasts of x(M+1:M+20) from x(1:M), with
%                            their error variances
%
%   Then the same calls at a real size, windows of M_LARGE values (default
%   5000: matrices of order up to 4*M_LARGE), where no dense value is
%   formed: each result is checked against another function that computes
%   the same quantity, or against the AR(2) recursion (an AR(2) forecast
%   uses the last two values only), and the helper's time is shown beside
%   the module's.
%
%   WORST = DEMO_TIME_SERIES(M, M_LARGE) returns the largest relative
%   difference met and stops with an error if it exceeds 1e-8.
%
%   See also GEN_TERMS_INPUTS, GEN_FASTTERMS_INPUTS, GEN_PREDICT_INPUTS,
%   TS_ACF, DEMO_FIT_FGN, CONTENTS.

if nargin < 1
  m = 300;
end
if nargin < 2
  m_large = 5000;
end
phi = [1.2, -0.5];
horizon = 20;
count = 3 * max(m, m_large) + horizon;
randn('state', 2024);
x = ar2_series(phi, count);
is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if is_octave
  host = ['GNU Octave ', OCTAVE_VERSION, ', BLAS: ', version('-blas')];
else
  host = ['MATLAB ', version];
end
for name = {'gen_terms', 'gen_terms_inputs', 'ts_acf'}
  if isempty(which(name{1}))
    error('demo_time_series: %s is not on the path (run build.sh, then addpath dist/octave)', name{1});
  end
end
% The autocovariance and its derivative in phi1, exact, from the covariance
% family (TS_ACF; parameters phi1, phi2, var e).
[gamma, dgamma] = ts_acf('arma(2,0)', [phi(:); 1], count);
dgamma = dgamma(:, 1);

fprintf('\nAR(2) series x(t) = %.1f*x(t-1) %+.1f*x(t-2) + e(t), var e = 1, windows of m = %d values\n', ...
        phi(1), phi(2), m);
fprintf('%s\n', host);
fprintf(['Each generator from the autocovariance by the function''s gen_*_inputs helper; times: the ', ...
         'helper, the module call and the dense algebra of the same results (best of 3).\n']);
worst = small_size(m, phi, horizon, gamma, dgamma, x);
fprintf('\nLargest relative difference from dense algebra: %.3g\n', worst);
check(worst, 'a result differs from its dense value');

large = large_size(m_large, phi, horizon, gamma, dgamma, x);
fprintf('\nLargest relative difference between results that must agree: %.3g\n', large);
check(large, 'two results that must agree differ');
worst = max(worst, large);
end

function worst = small_size(m, phi, horizon, gamma, dgamma, x)
S = @(rows, cols) toeplitz_block(gamma, rows, cols);
worst = 0;

% Full terms and curvature: A = cov of one window, B = its derivative in phi1.
A = S(1:m, 1:m);
B = toeplitz(dgamma(1:m));
[G, b] = inputs('gen_terms_inputs', gamma(1:m), dgamma(1:m), x(1:m));
dense = @() terms_dense(A, B, b);
labels = {'-trace(A\B)', 'b''*inv(A)*B*inv(A)*b', '-B*(A\b)', '-A\b', 'log(det(A))', ...
          '-trace(inv(A))', '-b''*(A\b)', 'b''*inv(A)^2*b'};
for name = {'gen_terms', 'gen_terms_proper'}
  [r, d] = compare(name{1}, labels, G, {b}, dense);
  worst = max(worst, r);
  fprintf('   log-likelihood of x(1:m) = -(m*log(2*pi) + r5 - r7)/2 = %.10g (dense %.10g)\n', ...
          -(m*log(2*pi) + d.out{5} - d.out{7})/2, -(m*log(2*pi) + d.ref{5} - d.ref{7})/2);
  fprintf('   its derivative in phi1   = (r1 + r2)/2           = %.10g (dense %.10g)\n', ...
          (d.out{1} + d.out{2})/2, (d.ref{1} + d.ref{2})/2);
end
[G, b] = inputs('gen_curv_inputs', gamma(1:m), dgamma(1:m), x(1:m));
dense = @() curv_dense(A, B, b);
for name = {'gen_curv', 'gen_curv_proper', 'gen_curv_alt'}
  worst = max(worst, compare(name{1}, {'-trace(B/A)', '-B*(A\b)'}, G, {b}, dense));
end

% Quadratic trace: the future window given the past one.
past = 1:m;
future = m+1:2*m;
[G, y] = inputs('gen_quad_inputs', gamma(1:2*m), x(future));
T11 = S(past, past);
T12 = S(past, future);
T22 = S(future, future);
dense = @() quad_dense(T11, T12, T22, y);
for name = {'gen_quad', 'gen_quad_proper'}
  worst = max(worst, compare(name{1}, {'-trace(inv(C))', '-C\y'}, G, {y}, dense));
end

% Cross trace: the groups x(1:m), x(m+1:2m) and x(m+2:2m+1), the third the
% second shifted by one step, so the generator comes from gen_from_blocks
% with each block's lag (every block is Toeplitz). C is the covariance of
% the second given the first, and H'*inv(C) the regression of the third on
% the second (given the first): a shift, except for its last row, which
% forecasts x(2m+1) from x(m+1:2m) with phi1 and phi2 in its last two
% places. So -r1*z = phi1.
shifted = m+2:2*m+1;
lag = @(offset) lag_block(gamma, offset, m);
z = gamma(1);
started = tic;
G = gen_from_blocks({gamma(1:m), [], [], []; lag(m), gamma(1:m), [], []; ...
                     lag(m+1), lag(1), gamma(1:m), []; 0, 'I', 0, 0}, [m, m, m, m]);
fprintf('\nGenerator %d-by-%d by gen_from_blocks (windows at lags 0, m, m+1) in %.2f ms\n', ...
        size(G, 1), size(G, 2), 1000 * toc(started));
T13 = S(past, shifted);
T23 = S(future, shifted);
dense = @() cross_dense(T11, T12, T13, T22, T23, y, z);
for name = {'gen_cross', 'gen_cross_proper'}
  [r, d] = compare(name{1}, {'-trace(H''/C)/z', '-H''*(C\y)/z', '-trace(inv(C))'}, ...
                   G, {y, z}, dense);
  worst = max(worst, r);
  fprintf('   trace of the regression -r1*z = %.10g (dense %.10g), phi1 = %g\n', ...
          -d.out{1} * z, -d.ref{1} * z, phi(1));
end

% Fast terms: the leading half block of [A, I; I, 0].
[G, b] = inputs('gen_fastterms_inputs', gamma(1:m), x(1:m));
dense = @() fast_dense(A, b);
[r, d] = compare('gen_fastterms', {'log(det(A))', '-b''*(A\b)', '-trace(inv(A))', ...
                                   'b''*inv(A)^2*b', '-A\b'}, G, {b}, dense);
worst = max(worst, r);
fprintf('   log-likelihood of x(1:m) = -(m*log(2*pi) + r1 - r2)/2 = %.10g (dense %.10g)\n', ...
        -(m*log(2*pi) + d.out{1} - d.out{2})/2, -(m*log(2*pi) + d.ref{1} - d.ref{2})/2);

% Prediction: forecasts of the next values from the first m observed ones.
K = m;
L = horizon;
[G, rows_K] = inputs('gen_predict_inputs', gamma(1:K+L), x(1:K), L);
T11 = S(1:K, 1:K);
X = S(1:K, K+1:K+L);
dense = @() predict_dense(T11, X, x(1:K));
for name = {'gen_predict', 'gen_predict_proper'}
  [r, d] = compare(name{1}, {'-T(N,1:K)*(T11\T(1:K,K+t))', 'T(K+t,1:K)*(T11\T(1:K,K+t))'}, ...
                   G, {rows_K}, dense);
  worst = max(worst, r);
  fprintf('   forecasts -r1 of x(K+1), x(K+2), x(K+3): %.6f %.6f %.6f, error variances gamma(0) - r2: %.6f %.6f %.6f\n', ...
          -d.out{1}(1:3), gamma(1) - d.out{2}(1:3));
end
end

function worst = large_size(m, phi, horizon, gamma, dgamma, x)
% Every function at order up to 4m, each result against the AR(2) closed
% forms or another function's value of the same quantity: no dense matrix.
fprintf('\nThe same at a real size, windows of m = %d values; no dense matrix: each result against the\n', m);
fprintf('AR(2) closed forms (banded inverse, prediction errors) or another function''s value of it\n');
fprintf('%-19s %-14s %9s %11s %7s   %s\n', 'function', 'generator', 'helper', 'module', 'helper', ...
        'check: relative difference');
b = x(1:m);
y = x(m+1:2*m);
row = @(name, G, t_helper, t_module, what, difference) ...
      fprintf('%-19s %7d-by-%-4d %6.1f ms %8.1f ms %6.1f%%   %s %.1e\n', name, size(G, 1), size(G, 2), ...
              1000 * t_helper, 1000 * t_module, 100 * t_helper / t_module, what, difference);
rel = @(a, r) norm(a - r) / max(norm(r), realmin);
worst = 0;

% A = cov of x(1:m): det A = det of its leading 2-by-2 (unit innovations),
% b'*inv(A)*b the sum of squared prediction errors; d log det A / d phi1 =
% trace(A\B).
[logdet, quadratic, dlogdet] = ar2_likelihood_terms(phi, gamma, dgamma, b);
[G, b, t_helper] = timed_inputs('gen_terms_inputs', gamma(1:m), dgamma(1:m), b);
[terms, t_module] = timed_call('gen_terms', 8, G, b);
difference = max([rel(terms{1}, -dlogdet), rel(terms{5}, logdet), rel(terms{7}, -quadratic)]);
row('gen_terms', G, t_helper, t_module, 'r1, r5, r7 vs AR(2)', difference);
worst = max(worst, difference);
[proper, t_module] = timed_call('gen_terms_proper', 8, G, b);
difference = max(cellfun(rel, proper, terms));
row('gen_terms_proper', G, t_helper, t_module, 'r1..r8 vs gen_terms', difference);
worst = max(worst, difference);
[G, b, t_helper] = timed_inputs('gen_curv_inputs', gamma(1:m), dgamma(1:m), b);
for name = {'gen_curv', 'gen_curv_proper', 'gen_curv_alt'}
  [curv, t_module] = timed_call(name{1}, 2, G, b);
  difference = max(rel(curv{1}, terms{1}), rel(curv{2}, terms{3}));
  row(name{1}, G, t_helper, t_module, 'r1, r2 vs gen_terms r1, r3', difference);
  worst = max(worst, difference);
end

% C = cov of window 2 given window 1: inv(C) = L'*L, L the m-by-m banded
% filter [1, -phi1, -phi2].
[G, y, t_helper] = timed_inputs('gen_quad_inputs', gamma(1:2*m), y);
L = @(v) filter([1, -phi], 1, v);
Lt = @(v) flipud(filter([1, -phi], 1, flipud(v)));
trace_inverse = m + (m - 1) * phi(1)^2 + (m - 2) * phi(2)^2;
for name = {'gen_quad', 'gen_quad_proper'}
  [quad, t_module] = timed_call(name{1}, 2, G, y);
  difference = max(rel(quad{1}, -trace_inverse), rel(quad{2}, -Lt(L(y))));
  row(name{1}, G, t_helper, t_module, 'r1, r2 vs AR(2) banded inverse', difference);
  worst = max(worst, difference);
end
% Three consecutive windows (gen_cross_inputs): window 3 regressed on
% window 2 given window 1 is the AR(2) forecast from y's last two values.
% (Its trace, r1, is about 0.7^m here: nothing to compare relatively.)
[G, y, z, t_helper] = timed_inputs('gen_cross_inputs', gamma(1:3*m), y, gamma(1));
forecast = ar2_forecast(phi, y, m);
for name = {'gen_cross', 'gen_cross_proper'}
  [cross, t_module] = timed_call(name{1}, 3, G, y, z);
  difference = max(rel(cross{3}, -trace_inverse), rel(-z * cross{2}, forecast));
  row(name{1}, G, t_helper, t_module, 'r3, -z*r2 vs AR(2) forecasts', difference);
  worst = max(worst, difference);
end

[G, b, t_helper] = timed_inputs('gen_fastterms_inputs', gamma(1:m), b);
[fast, t_module] = timed_call('gen_fastterms', 5, G, b);
difference = max([rel(fast{1}, terms{5}), rel(fast{2}, terms{7}), rel(fast{3}, terms{6}), ...
                  rel(fast{4}, terms{8}), rel(fast{5}, terms{4})]);
row('gen_fastterms', G, t_helper, t_module, 'r1..r5 vs gen_terms r5, r7, r6, r8, r4', difference);
worst = max(worst, difference);

[G, rows_K, t_helper] = timed_inputs('gen_predict_inputs', gamma(1:m+horizon), b, horizon);
variance = ar2_error_variance(phi, horizon);
for name = {'gen_predict', 'gen_predict_proper'}
  [predict, t_module] = timed_call(name{1}, 2, G, rows_K);
  difference = max(rel(-predict{1}, ar2_forecast(phi, b, horizon)), ...
                   rel(gamma(1) - predict{2}, variance));
  row(name{1}, G, t_helper, t_module, 'forecasts, error variances vs AR(2)', difference);
  worst = max(worst, difference);
end
fprintf('   log-likelihood of x(1:m) by gen_fastterms: %.10g; forecast of x(m+1): %.6f +- %.6f\n', ...
        -(m*log(2*pi) + fast{1} - fast{2})/2, -predict{1}(1), sqrt(gamma(1) - predict{2}(1)));
end

function varargout = inputs(name, varargin)
% A helper's outputs, with the generator's size and the helper's time.
started = tic;
[varargout{1:nargout}] = feval(name, varargin{:});
G = varargout{1};
fprintf('\nGenerator %d-by-%d by %s in %.2f ms\n', size(G, 1), size(G, 2), name, 1000 * toc(started));
end

function varargout = timed_inputs(name, varargin)
% A helper's outputs and, last, its time (best of 3).
best = inf;
for k = 1:3
  started = tic;
  [varargout{1:nargout-1}] = feval(name, varargin{:});
  best = min(best, toc(started));
end
varargout{nargout} = best;
end

function [out, best] = timed_call(name, count, varargin)
% The COUNT results of a module call and its time (best of 3).
out = cell(1, count);
best = inf;
for k = 1:3
  started = tic;
  [out{:}] = feval(name, varargin{:});
  best = min(best, toc(started));
end
end

function [worst, d] = compare(name, labels, G, inputs, dense)
% Calls the module and the dense computation, prints both, returns the
% largest relative difference.
if isempty(which(name))
  error('demo_time_series: %s is not on the path (run build.sh, then addpath dist/octave)', name);
end
[out, module_time] = timed_call(name, numel(labels), G, inputs{:});
dense_time = inf;
for k = 1:3
  started = tic;
  ref = dense();
  dense_time = min(dense_time, toc(started));
end
fprintf('%-19s module %8.2f ms   dense %8.2f ms\n', name, 1000 * module_time, 1000 * dense_time);
worst = 0;
for k = 1:numel(labels)
  a = out{k};
  r = ref{k};
  difference = norm(a - r) / max(norm(r), realmin);
  worst = max(worst, difference);
  if numel(r) == 1
    fprintf('   r%d %-30s %22.15g %22.15g   rel. diff %.1e\n', k, labels{k}, a, r, difference);
  else
    fprintf('   r%d %-30s %4d values, norm %13.10g %13.10g   rel. diff %.1e\n', ...
            k, labels{k}, numel(r), norm(a), norm(r), difference);
  end
end
d.out = out;
d.ref = ref;
end

function check(difference, what)
if ~(difference <= 1e-8)
  error('demo_time_series: %s by %.3g', what, difference);
end
end

function block = lag_block(gamma, offset, m)
% Covariance of x(a+1:a+m) with x(b+1:b+m), a - b = offset, as the
% {first column, first row} of its Toeplitz form.
k = (0:m-1)';
block = {gamma(abs(offset + k) + 1), gamma(abs(offset - k) + 1)};
end

function B = toeplitz_block(gamma, rows, cols)
% Covariance of x(rows) with x(cols): gamma(|i - j| + 1), for the dense column.
[i, j] = ndgrid(rows, cols);
B = reshape(gamma(abs(i(:) - j(:)) + 1), numel(rows), numel(cols));
end

function x = ar2_series(phi, count)
% A stationary stretch of the series: the recursion run past a burn-in.
burn = 500;
x = filter(1, [1, -phi], randn(count + burn, 1));
x = x(burn+1:end);
end

function f = ar2_forecast(phi, y, h)
% The h forecasts after y: the recursion from y's last two values.
f = filter(1, [1, -phi], zeros(h, 1), filter_state(phi, y));
end

function state = filter_state(phi, y)
% filter's state that continues x(t) = phi1*x(t-1) + phi2*x(t-2) after y.
state = [phi(1) * y(end) + phi(2) * y(end-1); phi(2) * y(end)];
end

function [logdet, quadratic, dlogdet] = ar2_likelihood_terms(phi, gamma, dgamma, b)
% log det A, b'*inv(A)*b and d log det A / d phi1 for A = cov of b (AR(2),
% unit innovations): the first two values by their 2-by-2 covariance, every
% later one by its prediction error.
d = gamma(1)^2 - gamma(2)^2;
logdet = log(d);
dlogdet = 2 * (gamma(1) * dgamma(1) - gamma(2) * dgamma(2)) / d;
first = [gamma(1), gamma(2); gamma(2), gamma(1)] \ b(1:2);
errors = filter([1, -phi], 1, b);
quadratic = b(1:2)' * first + sum(errors(3:end) .^ 2);
end

function [variance, psi] = ar2_error_variance(phi, h)
% Error variances of the forecasts 1 .. h steps ahead: cumulative sums of
% the squared moving-average weights psi (var e = 1).
psi = filter(1, [1, -phi], [1; zeros(h - 1, 1)]);
variance = cumsum(psi .^ 2);
end

function ref = terms_dense(A, B, b)
Ai = inv(A);
x = -Ai * b;
ref = {-trace(Ai * B), b' * Ai * B * Ai * b, B * x, x, 2 * sum(log(diag(chol(A)))), ...
       -trace(Ai), b' * x, x' * x};
end

function ref = curv_dense(A, B, b)
Ai = inv(A);
ref = {-trace(B * Ai), -B * (Ai * b)};
end

function ref = quad_dense(T11, T12, T22, y)
C = schur_complement(T11, T12, T22);
Ci = inv(C);
ref = {-trace(Ci), -Ci * y};
end

function ref = cross_dense(T11, T12, T13, T22, T23, y, z)
C = schur_complement(T11, T12, T22);
H = T23 - T12' * (T11 \ T13);
Ci = inv(C);
ref = {-trace(H' * Ci) / z, -H' * (Ci * y) / z, -trace(Ci)};
end

function C = schur_complement(T11, T12, T22)
% Symmetric to the last bit, so that inv takes its symmetric path.
C = T22 - T12' * (T11 \ T12);
C = (C + C') / 2;
end

function ref = fast_dense(A, b)
Ai = inv(A);
x = -Ai * b;
ref = {2 * sum(log(diag(chol(A)))), b' * x, -trace(Ai), x' * x, x};
end

function ref = predict_dense(T11, X, observed)
W = T11 \ X;
ref = {-(observed' * W)', sum(X .* W, 1)'};
end
