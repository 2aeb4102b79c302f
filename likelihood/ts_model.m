function M = ts_model(acf, dacf, d2acf, convolution, varargin)
%TS_MODEL  Stationary Gaussian covariance model: everything the likelihood functions need, computed once.
%   M = TS_MODEL(ACF, DACF, D2ACF, CONVOLUTION, OPTIONS..) takes the
%   autocovariance of a stationary Gaussian series of N values, Sigma = toeplitz(ACF), its derivatives in
%   p parameters theta, S_i = toeplitz(DACF(:, i)), and optionally the
%   second derivatives S_ij = toeplitz(D2ACF(:, i, j)), and returns the
%   struct M that TS_LOGLIK, TS_FISHER, TS_HESSIAN, TS_FORECAST and
%   TS_SOLVE take (M.seconds.module and M.seconds.stepdown hold the time of
%   the module call and of the step-down). Sigma is never formed: the work
%   is one TOEPLITZ_TERMS call (O(N log^2 N), N > 1000) or one GEN_FASTTERMS call and a step-down
%   (O(N^2), N <= 1000); everything else is O(p^2*N log N) with FFTs.
%
%   Inputs:
%     ACF    real vector of N >= 1 values, the autocovariance at lags
%            0 .. N-1 (N = 1: Sigma = ACF(1)). Sigma must be positive
%            definite.
%     DACF   N-by-p real array, column i = d ACF / d theta_i (default
%            zeros(N, 0): p = 0, a model without parameters).
%     D2ACF  N-by-p-by-p real array, d^2 ACF / d theta_i d theta_j
%            (optional, [] for none; needed by TS_HESSIAN only).
%     CONVOLUTION  'fft' (default) or 'direct': how the Fisher traces
%            convolve the generators' columns. 'direct' (conv, filter) costs
%            O(p^2*N^2) instead of O(p^2*N log N) and is up to 5 times more
%            accurate on decaying generators (AR(1), table).
%     OPTIONS  name, value pairs after CONVOLUTION ([] for its default):
%            'path'       'auto' (default), 'schur' or 'superfast': the
%                         route to x, log det and the positive-definiteness
%                         check (below).
%            'crossover'  'auto' takes 'superfast' for N > crossover
%                         (default 1000).
%
%   The two routes (x = inv(Sigma)*e_1, log det(Sigma), positive definite?):
%     'schur'      GEN_FASTTERMS (O(N^2) in C), then the Levinson step-down
%                  from the refined x (O(N^2) Octave vector steps).
%     'superfast'  TOEPLITZ_TERMS(ACF, e_1): log det = R1, x = -R5, and R6,
%                  its count of negative pivots, is the check; O(N log^2 N)
%                  from N = 1024 on (Levinson-Durbin in C below), so that
%                  log-likelihood, gradient and Fisher information are
%                  O(p^2*N log^2 N) in all. Its accuracy record R7 (kept in
%                  M.record) says whether x's error is bounded: path 3
%                  (superfast factorization that failed its check, N >
%                  40000, e.g. a random indefinite ACF) is not, nor is a
%                  solve whose backward error R7(3) is above
%                  16*(3+floor(log2 N))*eps (numerically singular); then
%                  neither x nor R6 is trusted: 'auto' falls back to
%                  'schur' (M.path says which route was taken) and
%                  'superfast' is an error.
%     Both refine x (up to three steps, until a step changes it by less
%     than eps*norm(x, inf)) and check its residual. Measured on one
%     core: the layer's time is lower on the superfast route at every N
%     from 2 to 4000 (1.1 times at N <= 70, 2.2 at 1000, 3 at 4000: the
%     step-down is O(N^2) Octave), so time alone puts the crossover at
%     N < 10. The default 1000 is set by accuracy: below 1024 TOEPLITZ_TERMS
%     runs Levinson-Durbin, whose log det measured up to 13 times chol's
%     error (AR(1), phi = 0.999999, N = 50) where the step-down stays
%     within 4 times; above 1000 the step-down's O(N^2) Octave time (0.23 s
%     at N = 8000, 6.7 s at 64000) is the bulk of the layer's.
%     On Gaussian kernels with cond >= 7.5e8 the superfast log det differs
%     from the step-down's by 10-16 times chol's difference (N = 1100,
%     2000); AR(1) and fGn stay within chol's.
%
%   What is computed, and how:
%     x = inv(Sigma)*e_1   ('schur' route; 'superfast': above) GEN_FASTTERMS on the exact generator of
%                          [Sigma, I; I, 0] (GEN_FASTTERMS_INPUTS) with
%                          v = e_1 returns -x; three steps of iterative
%                          refinement follow, each a Gohberg-Semencul solve
%                          of the residual e_1 - Sigma*x, with Sigma*x an FFT
%                          product. With x, every solve inv(Sigma)*b costs
%                          O(N log N) (TS_SOLVE).
%     log det(Sigma)       Levinson step-down from x: the prediction error
%                          variances v_j of every order, sum of log v_j.
%                          This is also the positive-definiteness check:
%                          Sigma is positive definite exactly when every
%                          v_j > 0, which the sign of log|det| cannot show
%                          (an even number of negative pivots).
%     tr(inv(Sigma)*S_i)   from the displacement generator of
%                          inv(Sigma)*S_i (rank 3, from x, one solve and two
%                          FFT products), after taking out alpha_i*Sigma,
%                          alpha_i = DACF(1,i)/ACF(1): O(N log N).
%     tr(inv(Sigma)*S_i*inv(Sigma)*S_j)   from the same generators, as sums
%                          of convolutions of their columns (no N-by-N
%                          matrix): O(N log N) per pair by FFT, O(N^2)
%                          with CONVOLUTION = 'direct'.
%     tr(inv(Sigma)*S_ij)  as tr(inv(Sigma)*S_i), when D2ACF is given.
%
%   Accuracy (relative error against a 60-digit reference, N = 50 .. 400,
%   beside dense chol's error on the same doubles, one core; the Octave
%   test likelihood_accuracy prints the table; "target" = 10 times chol's
%   error or 10*N*eps):
%     class                     cond         log-lik  gradient     Fisher, fft          Fisher, direct
%     AR(1), phi = 0.5          9            ~chol    ~chol        ~chol                ~chol
%     AR(1), phi = 0.99         2e4          ~chol    ~chol        5e-13 (1.1x target)  1e-13
%     AR(1), phi = 0.9999       6e6          ~chol    ~chol        8e-13 (1.1x target)  8e-13 (1.1x)
%     AR(1), phi = 0.999999     1e8 .. 8e8   ~chol    1.4x target  3e-14 .. 3e-13       3e-14 .. 8e-14
%                                            (N = 50; chol 9e-10)  (chol 4e-15 .. 5e-14: ~chol)
%     fGn, H = 0.6 .. 0.99      3 .. 2e4     ~chol    ~chol        ~chol                ~chol
%     Gaussian kernel + nugget  51 .. 7.5e4  ~chol    ~chol        ~chol                ~chol
%     Gaussian kernel + nugget  7.5e8        ~chol    ~chol        6e-10 (1.1x target)  6e-10
%     Gaussian kernel + nugget  1e12         ~chol    ~chol        3e-6 (chol 3e-8 .. 5e-8: 6-12x target, both)
%   The superfast route (TOEPLITZ_TERMS, Levinson-Durbin at these N)
%   measured the same except the log-likelihood at phi = 0.999999, N = 50
%   (1.3 times the target). Above N = 1024 (no 60-digit reference there;
%   against the step-down and chol at N = 1100, 2000) the superfast log det
%   stays within chol's error on AR(1) and fGn and moves the log-likelihood
%   by 10-16 times chol's error on the Gaussian kernel at cond 7.5e8, 1e12.
%   The modules' own log det and traces measured worse on the same cases:
%   the log-likelihood from GEN_FASTTERMS (R1, R2 with v = x) up to 8000
%   times chol's error (AR(1), phi = 0.999999), the gradient from GEN_TERMS
%   (B = S_i, b = x) up to 1e8 times and from GEN_TERMS_PROPER up to 8000
%   times; hence only x comes from the 'schur' module. An FFT product
%   rounds normwise, to eps times its inputs' norms in every output, which
%   hurt where the generators are sparse or decay fast (near-unit-root
%   AR(1): 30 to 214 times the target); the large entries of every vector
%   (at most 64) are therefore multiplied directly and only the rest goes
%   through the FFT, which brought the FFT mode to the direct one's error.
%   At cond = 1e12 the limit is the Gohberg-Semencul inverse itself: its
%   errors from x, about cond*eps, are not graded with the entries as
%   chol's are. Taking out alpha_i*Sigma first removes all of it for scale
%   parameters and gained 1e5 on the AR(1) phi derivative.
%
%   Errors: ACF, DACF, D2ACF not real finite arrays of N rows (and p, p-by-p
%   columns); ACF(1) <= 0; CONVOLUTION not 'fft' or 'direct'; an unknown
%   option or value; 'superfast' forced where its error is not bounded; "the
%   autocovariance is not positive definite" (with the first order whose
%   prediction error variance is not positive, or the number of negative
%   pivots, or a zero leading minor, or
%   a residual that does not converge: numerically singular).
%
%   Example (fGn, theta = [H, sigma^2]: one Fisher scoring step from a guess):
%     N = 500;  k = (0:N-1)';
%     fgn = @(H, m) (abs(k+1).^(2*H) .* (2*log(max(k+1, 1))).^m ...
%                    - 2*abs(k).^(2*H) .* (2*log(max(k, 1))).^m ...
%                    + abs(k-1).^(2*H) .* (2*log(max(abs(k-1), 1))).^m) / 2;
%     acf = fgn(0.8, 0);
%     x = chol(toeplitz(acf))' * randn(N, 1);    % a sample (dense: small N only)
%     theta = [0.7; 1];                          % H, sigma^2
%     M = ts_model(theta(2) * fgn(theta(1), 0), [theta(2) * fgn(theta(1), 1), fgn(theta(1), 0)]);
%     [ll, grad] = ts_loglik(M, x);
%     theta = theta + ts_fisher(M) \ grad      % one Fisher scoring step
%
%   See also TS_LOGLIK, TS_FISHER, TS_HESSIAN, TS_FORECAST, TS_SOLVE, GEN_FASTTERMS.

caller = 'ts_model';
if nargin < 1 || (nargin > 4 && mod(nargin, 2) == 1)
  error('%s: usage: M = ts_model(acf [, dacf [, d2acf [, convolution [, name, value ..]]]])', caller);
end
if nargin < 4 || isempty(convolution)
  convolution = 'fft';
end
if ~ischar(convolution) || ~any(strcmp(convolution, {'fft', 'direct'}))
  error('%s: convolution must be ''fft'' or ''direct''', caller);
end
path = 'auto';
crossover = 1000;       % N above it: toeplitz_terms (see the help text: time and accuracy)
for k = 1:2:numel(varargin)
  name = varargin{k};
  value = varargin{k + 1};
  if ~ischar(name)
    error('%s: options are name, value pairs (''path'', ''crossover'')', caller);
  end
  switch name
    case 'path'
      if ~ischar(value) || ~any(strcmp(value, {'auto', 'schur', 'superfast'}))
        error('%s: path must be ''auto'', ''schur'' or ''superfast''', caller);
      end
      path = value;
    case 'crossover'
      if ~isnumeric(value) || ~isscalar(value) || ~isreal(value) || ~(value >= 0)
        error('%s: crossover must be a nonnegative number', caller);
      end
      crossover = double(value);
    otherwise
      error('%s: unknown option ''%s'' (options: ''path'', ''crossover'')', caller, name);
  end
end
if ~isvector(acf) || isempty(acf)
  error('%s: acf must be a nonempty real vector', caller);
end
acf = ts_check_data(acf(:), 'acf', caller, numel(acf));
N = numel(acf);
if ~(acf(1) > 0)
  error('%s: acf(1) is the variance and must be positive, not %g', caller, acf(1));
end
if nargin < 2 || isempty(dacf)
  dacf = zeros(N, 0);
end
dacf = ts_check_data(dacf, 'dacf', caller, N);
p = size(dacf, 2);
if ndims(dacf) > 2
  error('%s: dacf must be N-by-p', caller);
end
have_second = nargin > 2 && ~isempty(d2acf);
if have_second
  d2acf = ts_check_data(d2acf, 'd2acf', caller, N);
  if size(d2acf, 2) ~= p || size(d2acf, 3) ~= p
    error('%s: d2acf must be N-by-%d-by-%d (p = %d parameters in dacf)', caller, p, p, p);
  end
end

M.N = N;
M.p = p;
M.convolution = convolution;
M.acf = acf;
M.n = ts_fft_size(N);
M.C = ts_circulant(acf, M.n);

% First column of the inverse, log det and the positive-definiteness check.
M.path = path;
if strcmp(path, 'auto')
  M.path = 'schur';
  if N > crossover
    M.path = 'superfast';
  end
end
M.record = [];
M.seconds.module = 0;
M.seconds.stepdown = 0;
if strcmp(M.path, 'superfast')
  started = tic;
  [logdet, ~, ~, ~, w, negative, M.record] = toeplitz_terms(acf, [1; zeros(N - 1, 1)]);
  M.seconds.module = toc(started);
  % Bounded: a checked factorization (path 1 or 2) whose solve x also met
  % the limit; otherwise neither x nor the pivot count can be trusted.
  limit = 16 * (3 + floor(log2(N))) * eps;
  if M.record(1) == 3 || ~(M.record(3) <= limit)
    if strcmp(path, 'superfast')
      error('%s: the superfast factorization failed its accuracy check (backward error %g)', ...
            caller, max(M.record(2:3)));
    end
    M.path = 'schur';
  elseif negative > 0
    error('%s: the autocovariance is not positive definite (%d negative pivots)', caller, negative);
  end
end
if strcmp(M.path, 'superfast')
  M = refined_first_column(M, -w, caller);
  M.logdet = logdet;
  if ~isfinite(M.logdet)
    error('%s: the autocovariance is not positive definite (a leading minor of Sigma is zero)', caller);
  end
else
  started = tic;
  [G, e1] = gen_fastterms_inputs(acf);
  [~, ~, ~, ~, w] = gen_fastterms(G, e1);
  M.seconds.module = M.seconds.module + toc(started);
  M = refined_first_column(M, -w, caller);
  started = tic;
  [M.logdet, order, variance] = ts_stepdown(M.x);
  M.seconds.stepdown = toc(started);
  if order > 0 || ~isfinite(M.logdet)
    error('%s: the autocovariance is not positive definite (prediction error variance %g at order %d)', ...
          caller, variance, order);
  end
end

% Derivatives: their product generators and traces (the Fisher traces
% from the generators when TS_FISHER or TS_HESSIAN asks).
M.dacf = dacf;
M.dC = ts_circulant(dacf, M.n);
M.trace = zeros(p, 1);
M.generators = cell(1, p);
for i = 1:p
  M.generators{i} = ts_product_generator(M, dacf(:, i));
  M.trace(i) = M.generators{i}.trace;
end
M.has_second = have_second;
M.d2C = [];
M.trace_second = zeros(p);
if have_second
  M.d2C = ts_circulant(reshape(d2acf, N, p * p), M.n);
  for i = 1:p
    for j = i:p
      g = ts_product_generator(M, (d2acf(:, i, j) + d2acf(:, j, i)) / 2);
      M.trace_second(i, j) = g.trace;
      M.trace_second(j, i) = g.trace;
    end
  end
end
end

function M = refined_first_column(M, x, caller)
% x = inv(Sigma)*e_1 from the factorization's x: up to three steps of
% iterative refinement (fewer once a step's correction is below x's own
% rounding), then checked by its residual.
e1 = [1; zeros(M.N - 1, 1)];
for k = 1:3
  if ~all(isfinite(x)) || ~(x(1) > 0)
    break
  end
  M = with_first_column(M, x);
  dx = ts_inverse_times(M, e1 - ts_toeplitz_times(M.C, x));
  x = x + dx;
  if norm(dx, inf) <= eps * norm(x, inf)
    break       % converged: further steps change x by less than its rounding
  end
end
if ~all(isfinite(x)) || ~(x(1) > 0)
  error('%s: the autocovariance is not positive definite (a leading minor of Sigma is zero or negative)', ...
        caller);
end
M = with_first_column(M, x);
% A converged solve has a residual of rounding size; anything larger means
% Sigma is numerically singular (or the refinement diverged).
residual = norm(e1 - ts_toeplitz_times(M.C, x), inf);
if ~(residual <= 1e-6 * 2 * norm(M.acf, 1) * norm(x, inf))
  error('%s: the autocovariance is not positive definite or numerically singular (residual %g)', ...
        caller, residual);
end
end

function M = with_first_column(M, x)
% The Gohberg-Semencul data of inv(Sigma) from its first column x.
M.x = x;
M.x0 = x(1);
M.y = [0; x(end:-1:2)];
M.X = fft(M.x, M.n, 1);
M.Y = fft(M.y, M.n, 1);
end
