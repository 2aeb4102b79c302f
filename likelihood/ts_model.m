function M = ts_model(acf, varargin)
%TS_MODEL  Stationary Gaussian covariance model: everything the likelihood functions need, computed once.
%   M = TS_MODEL(ACF, DACF, D2ACF, CONVOLUTION, OPTIONS..) takes the
%   autocovariance of a stationary Gaussian series of N values, Sigma = toeplitz(ACF), its derivatives in
%   p parameters theta, S_i = toeplitz(DACF(:, i)), and optionally the
%   second derivatives S_ij = toeplitz(D2ACF(:, i, j)), and returns the
%   struct M that TS_LOGLIK, TS_FISHER, TS_HESSIAN, TS_FORECAST and
%   TS_SOLVE take. Sigma is never formed. The work is done once, in C++
%   (TS_MODEL_MEX, the stationary model): the factorization, the refined
%   x = inv(Sigma)*e_1, log det(Sigma), the definiteness check and the
%   traces tr(inv(Sigma)*S_i) (and tr(inv(Sigma)*S_ij)); every later call on
%   M rebuilds the C++ model from M's arrays without refactoring.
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
%            convolve the product generators' columns: by FFT with the
%            large entries split off (O(N log N) per pair) or term by term
%            (O(N^2) per pair).
%     OPTIONS  name, value pairs, right after any of the arrays (for
%            instance TS_MODEL(ACF, DACF, 'path', 'schur')) or after
%            CONVOLUTION:
%            'path'        'auto' (default), 'schur' or 'superfast': the
%                          route to x, log det and the positive-definiteness
%                          check (below).
%            'crossover'   'auto' takes 'superfast' for N > crossover
%                          (default 512).
%            'convolution' as CONVOLUTION.
%
%   The two routes (x = inv(Sigma)*e_1, log det(Sigma), positive definite?):
%     'schur'      Levinson-Durbin, x refined by residuals, then log det and
%                  the pivots from the Levinson step-down of the refined x
%                  (O(N^2), in C++). Sigma is positive definite exactly when
%                  every prediction error variance of the step-down is
%                  positive, which the sign of det cannot show (an even
%                  number of negative pivots).
%     'superfast'  the factorization of TOEPLITZ_TERMS (Levinson-Durbin
%                  below N = 64, the superfast O(N log^2 N) engine above,
%                  with its accuracy guard); its count of negative pivots is
%                  the check. Where the guard cannot bound x's error
%                  (e.g. a random indefinite ACF) neither x nor the pivot
%                  count is trusted: 'auto' falls back to
%                  'schur'; a forced 'superfast' does so up to N = 40000
%                  (so that an indefinite Sigma is reported as such, not
%                  as a failed accuracy check) and is an error above.
%     M.path says which route was taken, M.record = [path; eta_x] how
%     (path 1 superfast engine, 2 Levinson-Durbin, 4 the schur route;
%     eta_x the backward error of the refined x).
%
%   What is computed:
%     x = inv(Sigma)*e_1   refined by residuals (each a Gohberg-Semencul
%                          solve) and checked by its residual. With x,
%                          every solve inv(Sigma)*b costs O(N log N)
%                          (TS_SOLVE).
%     tr(inv(Sigma)*S_i)   from the displacement generator of
%                          inv(Sigma)*(S_i - alpha_i*Sigma), alpha_i =
%                          DACF(1,i)/ACF(1), plus alpha_i*N: O(N log N).
%     tr(inv(Sigma)*S_i*inv(Sigma)*S_j)   from the same generators, as sums
%                          of convolutions of their columns (no N-by-N
%                          matrix), when TS_FISHER or TS_HESSIAN asks.
%     tr(inv(Sigma)*S_ij)  as tr(inv(Sigma)*S_i), when D2ACF is given.
%   The C++ model's FFTs run on one thread with plans chosen without
%   measurement: the same inputs give the same bits in every call, process
%   and thread setting.
%
%   The model M is a struct of arrays (acf, dacf, d2acf, x, logdet, trace,
%   trace_second, record, options, a version tag and a checksum of the C++
%   model's state): it survives SAVE and LOAD. A struct from an older
%   version of TS_MODEL, one whose arrays were edited, or one that is no
%   model at all is refused with an error that says so; so is one made on
%   another platform, whose x differs in its last bits (build it again
%   there from ACF and DACF).
%
%   Accuracy (relative error against a 60-digit reference, N = 50 .. 400,
%   beside dense chol's error on the same doubles; the Octave test
%   likelihood_accuracy prints the table, stationary/ACCURACY.md has the
%   C++ model's own measurements; "target" = 10 times chol's error or
%   10*N*eps; the default route, schur at these N):
%     class                  cond       log-lik            gradient           Fisher (fft/direct)
%     AR(1), phi = 0.5       9          ~chol              ~chol              ~chol
%     AR(1), phi = 0.99      2e4        ~chol              1e-13 (chol 9e-12) 2e-14 (t. 4e-13)
%     AR(1), phi = 0.9999    6e6        1e-16 (chol 5e-12) 1e-12 (chol 5e-10) 4e-14 (t. 7e-13)
%     AR(1), phi = 0.999999  8e8 (400)  0 (chol 9e-11)     8e-12 (chol 4e-8)  4e-14 (t. 9e-13)
%     AR(1), phi = 0.999999  1e8 (50)   3e-15 (chol 2e-12) 1e-12 (chol 6e-10) 7e-15 (t. 1e-13)
%     fGn, H = 0.6 .. 0.99   3 .. 2e4   within 10*N*eps    ~chol or better    ~chol or better
%     Gaussian + nugget      51 .. 7e4  ~chol or better    ~chol or better    ~chol
%     Gaussian + nugget      7.5e8      5e-15 (chol 4e-11) 3e-13 (chol 1e-8)  1e-12 (chol 8e-11)
%     Gaussian + nugget      1e12       3e-15 (chol 7e-8)  1e-10 (chol 8e-6)  5e-9 (chol 5e-8)
%   (t. = target; Gaussian = the kernel exp(-(h/ell)^2/2).) At N = 2000,
%   against a __float128 reference (stationary/ACCURACY.md), every entry is
%   within 10 times a fixed Cholesky's error on x86-64, i386 and win32, most
%   far below; the closest is the Fisher information of AR(1) at phi =
%   0.9999 (8e-14 relative, 7 times on x86-64 and i386, 9 on win32).
%   The superfast route (Levinson-Durbin below N = 64) measured the same
%   gradients or better; its log-likelihood carries the error of the
%   factorization's own log det (the schur route takes ln det in
%   double-double where Sigma is ill-conditioned): 7 times chol's error on
%   the Gaussian kernel at cond 7.5e4 and 7.5e8, 4 times at 1e12, ~chol
%   or better elsewhere.
%
%   Series with gaps: the same M serves data with missing values. TS_LOGLIK,
%   TS_FISHER, TS_SOLVE and TS_FORECAST take X with NaN at the missing
%   values, or the option 'mask', O (logical N-by-1 or N-by-k, true where
%   observed), and give the results of the observed values (their
%   covariance Sigma_oo, the submatrix of Sigma on them); TS_FORECAST also
%   gives the interpolations of the missing values with their error
%   variances. In C++, one gap model per distinct mask in each call: the
%   full grid's inverse and the Schur complement on the M missing values,
%   O(N log^2 N + M N log N + M^2 N), or dense Cholesky of Sigma_oo where
%   about half of the grid is missing (the measured crossover; TS_GAPS has
%   the figures). MATLAB and Octave keep no C++ object between calls, so
%   each call on data with gaps builds its gap models again (Python's
%   Model keeps the one of the last mask).
%
%   Several series jointly: M = TS_MODEL(ACF, DACF) with ACF d-by-d-by-N
%   (N >= 2, d <= 16), ACF(a, b, k+1) = cov(x_a(t+k), x_b(t)) for k = 0 ..
%   N-1 (the negative lags from ACF(b, a, k+1)), and DACF d-by-d-by-N-by-p,
%   is the model of the dN-by-dN joint covariance of the values in time
%   order: Whittle's block Levinson recursion once (O(d^3 N^2), with the
%   check that the joint covariance is positive definite) and its block
%   Gohberg-Semencul form kept in M (M.kind = 'joint'; fields G1, G2,
%   U_inv, V_inv, logdet, trace, checksum). TS_LOGLIK, TS_FISHER, TS_SOLVE
%   and TS_FORECAST take X N-by-d (or N-by-d-by-k), a mean (scalar, 1-by-d
%   or N-by-d) and its derivatives (N-by-d-by-p); TS_HESSIAN is for one
%   series. ACF(:, :, 1) must be symmetric (else the cross-covariances are
%   not consistent: an error).
%
%   Errors: ACF, DACF, D2ACF not real finite arrays of N rows (and p, p-by-p
%   columns); ACF(1) <= 0; CONVOLUTION not 'fft' or 'direct'; an unknown
%   option or value; 'superfast' forced where its error is not bounded
%   ("failed its accuracy check"); "the autocovariance is not positive
%   definite" (with the number of negative pivots, or a zero leading
%   minor) or "numerically singular" (a residual that does not converge).
%
%   Example (fGn, theta = [H; s2]: one Fisher scoring step; TS_FIT does the whole fit):
%     x = ts_simulate('fgn', [0.8; 1], 500, 1, 1);   % an exact sample
%     theta = [0.7; 1];                              % a guess of H, s2
%     [acf, dacf] = ts_acf('fgn', theta, 500);       % acf and its exact derivatives
%     M = ts_model(acf, dacf);
%     [ll, grad] = ts_loglik(M, x);
%     theta = theta + ts_fisher(M) \ grad            % one Fisher scoring step
%
%     % The same series with gaps: NaN at the missing values, the same model.
%     x(100:109) = NaN;
%     [ll, grad] = ts_loglik(M, x);                  % of the 490 observed values
%     a = ts_acf('fgn', [0.7; 1], 510);              % the lags 500 .. 509 too
%     [f, v, xf, vf] = ts_forecast(M, x, a(501:510)); % xf(100:109): the interpolations
%     % Two series jointly: acf(a, b, k+1) = cov(x_a(t+k), x_b(t)).
%     lags = zeros(2, 2, 300);
%     for k = 1:300, lags(:, :, k) = 0.5^(k-1) * [1 0.3; 0.3 1]; end
%     J = ts_model(lags);
%     [ll2, ~] = ts_loglik(J, randn(300, 2));
%
%   See also TS_LOGLIK, TS_FISHER, TS_HESSIAN, TS_FORECAST, TS_SOLVE, TS_GAPS, TS_JOINT,
%   TOEPLITZ_TERMS.

usage = 'ts_model: usage: M = ts_model(acf [, dacf [, d2acf [, convolution]]] [, name, value ..])';
if nargin < 1
  error(usage);
end
% One call of the C++ model for a vector acf and its derivatives with the
% default options; any call it refuses goes the checked way below, which
% gives the messages.
if nargin <= 2 && isvector(acf) && (nargin < 2 || ndims(varargin{1}) == 2)
  try
    column = acf(:);
    dacf = zeros(numel(column), 0);
    if nargin == 2 && ~isempty(varargin{1})
      dacf = varargin{1};
    end
    options = [0; 512; 0];
    [x, logdet, trace, trace_second, record, checksum] = ts_model_mex(0, column, dacf, [], options);
  catch
    M = checked(acf, varargin, usage);
    return
  end
  M = made(column, dacf, [], 'fft', options, x, logdet, trace, trace_second, record, checksum);
  return
end
M = checked(acf, varargin, usage);
end

function M = checked(acf, args, usage)
caller = 'ts_model';
% The arrays and CONVOLUTION come first; a text in the place of DACF or
% D2ACF, or an option name in the place of CONVOLUTION, starts the options.
names = {'path', 'crossover', 'convolution'};
given = 0;
while given < numel(args) && given < 3
  next = args{given + 1};
  if ischar(next) && (given < 2 || any(strcmp(next, names)))
    break
  end
  given = given + 1;
end
positional = [args(1:given), cell(1, 3 - given)];
[dacf, d2acf, convolution] = positional{:};
pairs = args(given + 1:end);
if mod(numel(pairs), 2) == 1
  error(usage);
end
path = 'auto';
crossover = 512;        % N above it: the superfast route (the default options above)
for k = 1:2:numel(pairs)
  name = pairs{k};
  value = pairs{k + 1};
  if ~ischar(name)
    error('%s: options are name, value pairs (''path'', ''crossover'', ''convolution'')', caller);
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
    case 'convolution'
      convolution = value;
    otherwise
      error('%s: unknown option ''%s'' (options: ''path'', ''crossover'', ''convolution'')', ...
            caller, name);
  end
end
if isempty(convolution)
  convolution = 'fft';
end
if ~ischar(convolution) || ~any(strcmp(convolution, {'fft', 'direct'}))
  error('%s: convolution must be ''fft'' or ''direct''', caller);
end
if ndims(acf) > 2    % d-by-d-by-N (N >= 2): several series jointly
  M = joint_model(acf, dacf, d2acf, caller);
  return
end
if ~isvector(acf) || isempty(acf)
  error('%s: acf must be a nonempty real vector (or d-by-d-by-N for d series jointly)', caller);
end
acf = ts_check_data(acf(:), 'acf', caller, numel(acf));
N = numel(acf);
if ~(acf(1) > 0)
  error('%s: acf(1) is the variance and must be positive, not %g', caller, acf(1));
end
if isempty(dacf)
  dacf = zeros(N, 0);
end
dacf = ts_check_data(dacf, 'dacf', caller, N);
p = size(dacf, 2);
if ndims(dacf) > 2
  error('%s: dacf must be N-by-p', caller);
end
if isempty(d2acf) || p == 0
  d2acf = [];
else
  d2acf = ts_check_data(d2acf, 'd2acf', caller, N);
  if size(d2acf, 2) ~= p || size(d2acf, 3) ~= p
    error('%s: d2acf must be N-by-%d-by-%d (p = %d parameters in dacf)', caller, p, p, p);
  end
end

route = find(strcmp(path, {'auto', 'schur', 'superfast'})) - 1;
options = [route; min(floor(crossover), 2^32 - 1); strcmp(convolution, 'direct')];
[x, logdet, trace, trace_second, record, checksum] = ts_mex(caller, 0, acf, dacf, d2acf, options);
M = made(acf, dacf, d2acf, convolution, options, x, logdet, trace, trace_second, record, checksum);
end

function M = made(acf, dacf, d2acf, convolution, options, x, logdet, trace, trace_second, record, ...
                  checksum)
% The model's struct: its arguments and the state the C++ model made of them.
routes = {'superfast', 'schur'};
M = struct('version', ts_version(), 'N', numel(acf), 'p', size(dacf, 2), ...
           'path', routes{1 + (record(1) == 4)}, 'convolution', convolution, ...
           'has_second', ~isempty(d2acf), 'acf', acf, 'dacf', dacf, 'd2acf', d2acf, 'x', x, ...
           'logdet', logdet, 'trace', trace, 'trace_second', trace_second, 'record', record, ...
           'options', options, 'checksum', checksum);
end

function M = joint_model(acf, dacf, d2acf, caller)
%JOINT_MODEL  The model of d series jointly from their lags ACF (d-by-d-by-N) and DACF (d-by-d-by-N-by-p).
if ~isnumeric(acf) || ~isreal(acf) || issparse(acf) || ndims(acf) > 3 || size(acf, 1) ~= size(acf, 2)
  error('%s: acf of several series must be a real d-by-d-by-N array', caller);
end
if ~all(isfinite(acf(:)))
  error('%s: acf must not contain NaN or Inf', caller);
end
d = size(acf, 1);
N = size(acf, 3);
if d > 16
  error('%s: at most 16 series are taken jointly (acf is %d-by-%d-by-%d)', caller, d, d, N);
end
if isempty(dacf)
  dacf = zeros(d, d, N, 0);
end
if ~isnumeric(dacf) || ~isreal(dacf) || issparse(dacf) || ndims(dacf) > 4 || size(dacf, 1) ~= d || ...
   size(dacf, 2) ~= d || size(dacf, 3) ~= N
  error('%s: dacf must be d-by-d-by-N-by-p (d = %d, N = %d), the derivatives of acf', caller, d, N);
end
if ~all(isfinite(dacf(:)))
  error('%s: dacf must not contain NaN or Inf', caller);
end
if ~isempty(d2acf)
  error('%s: second derivatives are not taken for several series (ts_hessian is for one series)', caller);
end
lag0 = acf(:, :, 1);
if max(max(abs(lag0 - lag0'))) > 64 * eps * max(abs(lag0(:)))
  error('%s: acf(:, :, 1) is not symmetric: the cross-covariances are not consistent', caller);
end
p = size(dacf, 4);
acf = double(acf);
dacf = double(dacf);
[G1, G2, U_inv, V_inv, logdet, trace, checksum] = ...
    ts_jmex(caller, 0, reshape(acf, d, []), reshape(dacf, d, []));
M = struct('version', ts_version(), 'kind', 'joint', 'd', d, 'N', N, 'p', p, 'acf', acf, ...
           'dacf', dacf, 'G1', reshape(G1, d, d, N), 'G2', reshape(G2, d, d, N), 'U_inv', U_inv, ...
           'V_inv', V_inv, 'logdet', logdet, 'trace', trace, 'checksum', checksum);
end
