function [ll, grad] = ts_loglik(M, x, varargin)
%TS_LOGLIK  Exact Gaussian log-likelihood of stationary series and its gradient in theta.
%   [LL, GRAD] = TS_LOGLIK(M, X, MU, DMU) for the model M = TS_MODEL(ACF,
%   DACF) and the N-by-k array X of k independent series (columns), each
%   with mean MU and covariance Sigma = toeplitz(ACF):
%
%     LL    = sum over the columns of
%             -(N*log(2*pi) + log det(Sigma) + e'*inv(Sigma)*e)/2,  e = x - mu
%     GRAD  p-by-1, dLL/dtheta_i = sum over the columns of
%             (-tr(inv(Sigma)*S_i) + r'*S_i*r)/2 + DMU(:,i)'*r,  r = inv(Sigma)*e
%
%   with S_i = toeplitz(DACF(:, i)). log det and the traces come from the
%   model (TS_MODEL); r is one refined O(N log N) solve per column and
%   S_i*r an FFT product, all in C++ (TS_MODEL_MEX). p = 0 gives GRAD =
%   zeros(0, 1).
%
%   Inputs:
%     M    model from TS_MODEL.
%     X    N-by-k real finite array: k series, one per column. A row of N
%          values (N > 1) is one series; with N = 1 every value is a series
%          of its own, so a 1-by-k row is k series.
%     MU   mean: [] or omitted (zero), a scalar or N values (default []).
%     DMU  N-by-p derivatives of the mean in theta, or [] (default).
%
%   Series with gaps: X may hold NaN at the missing values (each column its
%   own), or TS_LOGLIK(M, X, MU, DMU, 'mask', O) gives them as a logical
%   N-by-1 or N-by-k O (true: observed; X is then not read where O is
%   false). LL and GRAD are then those of the observed values, Sigma_oo
%   the submatrix of Sigma on them, e_o and DMU(o,:) their rows:
%       LL    = sum of -(N_o*log(2*pi) + log det Sigma_oo + e_o'*inv(Sigma_oo)*e_o)/2
%       GRAD  = sum of (-tr(inv(Sigma_oo)*S_i,oo) + r'*S_i,oo*r)/2 + DMU(o,i)'*r,  r = inv(Sigma_oo)*e_o
%   from the gap model of each distinct mask, made once per call in C++
%   (the full grid's inverse and the Schur complement on the M missing
%   positions, O(N log^2 N + M N log N + M^2 N); dense Cholesky of
%   Sigma_oo where about half of the grid is missing: TS_GAPS). A segment
%   of one observed value is data like any other.
%
%   Several series jointly (M = TS_MODEL(ACF) with ACF d-by-d-by-N): X is
%   N-by-d (or N-by-d-by-k for k realizations), MU a scalar, 1-by-d or
%   N-by-d, DMU N-by-d-by-p; Sigma is the dN-by-dN joint covariance and
%   S_i that of DACF(:,:,:,i), with the same formulas (N*d in place of N).
%
%   Accuracy: see TS_MODEL (log-likelihood and gradient against 60-digit
%   references on AR(1), fGn and Gaussian-kernel covariances).
%
%   A quadratic form e'*inv(Sigma)*e that overflows (data of magnitude near
%   1e155 or more) gives LL = -Inf, as dense Cholesky does, and the warning
%   ts_loglik:overflow; the gradient then holds no NaN either.
%
%   Errors: X, MU, DMU not real and finite, or of the wrong size; a model
%   that is no current TS_MODEL struct (made by an older version, edited).
%
%   Example (AR(1), theta = [phi; s2], s2 the innovation variance):
%     N = 200;
%     [acf, dacf] = ts_acf('ar1', [0.7; 1], N);        % acf and its exact derivatives
%     M = ts_model(acf, dacf);
%     x = ts_simulate('ar1', [0.7; 1], N, 1, 1);       % an exact stationary sample
%     [ll, grad] = ts_loglik(M, x)
%     S = toeplitz(acf);  -(N*log(2*pi) + log(det(S)) + x'*(S\x))/2   % = ll
%
%     % The same series with gaps, and two series jointly:
%     x([20:29, 150]) = NaN;                           % eleven missing values
%     [ll, grad] = ts_loglik(M, x)                     % of the 189 observed
%     o = ~isnan(x);  So = S(o, o);
%     -(sum(o)*log(2*pi) + log(det(So)) + x(o)'*(So\x(o)))/2   % = ll
%     Phi = [0.5 0.2; -0.1 0.4];  G0 = eye(2);         % VAR(1): lags Phi^k * G0
%     for it = 1:100, G0 = eye(2) + Phi*G0*Phi'; end
%     lags = zeros(2, 2, N);  for k = 1:N, lags(:, :, k) = Phi^(k-1) * G0; end
%     J = ts_model(lags, lags);                        % d/d(scale of all lags)
%     [ll2, grad2] = ts_loglik(J, randn(N, 2))
%
%   See also TS_MODEL, TS_FISHER, TS_HESSIAN, TS_SOLVE.

usage = 'ts_loglik: usage: [ll, grad] = ts_loglik(M, x [, mu [, dmu]] [, ''mask'', mask])';
if nargin < 2
  error(usage);
end
% One call of the C++ model where it takes the arguments as they are (no
% mask; it takes the mean off); any call it refuses (a joint model among
% them: it has other fields) goes the checked way below, which gives the
% messages.
if nargin <= 4 && ndims(x) == 2 && (nargin < 4 || ndims(varargin{2}) == 2)
  args = [varargin, {[], []}];
  try
    if ~strcmp(M.version, ts_version())
      error('ts_loglik: another version');
    end
    [ll, grad, overflow] = ts_model_mex(1, M.acf, M.dacf, M.d2acf, M.x, M.logdet, M.trace, ...
                                        M.trace_second, M.record, M.options, M.checksum, x, ...
                                        args{2}, [], args{1});
  catch
    [ll, grad] = checked(M, x, varargin, usage);
    return
  end
  if overflow
    warning('ts_loglik:overflow', ...
            'ts_loglik: the quadratic form e''*inv(Sigma)*e overflows: the log-likelihood is -Inf');
  end
  return
end
[ll, grad] = checked(M, x, varargin, usage);
end

function [ll, grad] = checked(M, x, options, usage)
caller = 'ts_loglik';
[args, mask] = ts_data_options(caller, options, 2, usage);
[mu, dmu] = args{:};
if ts_is_joint(M)
  state = ts_joint_state(M, caller);
  if ~isempty(mask)
    error('%s: missing values are taken for one series only, not for several jointly', caller);
  end
  e = ts_joint_mean(M, x, mu, caller, 0);
  [ll, grad] = ts_jmex(caller, 1, state{:}, e, ts_joint_dmu(M, dmu, caller));
  return
end
[e, dmu, state] = ts_mean_args(M, x, mu, dmu, caller);
[ll, grad, overflow] = ts_mex(caller, 1, state{:}, e, dmu, ts_mask(mask, e, caller));
if overflow
  warning('ts_loglik:overflow', ...
          'ts_loglik: the quadratic form e''*inv(Sigma)*e overflows: the log-likelihood is -Inf');
end
end
