function z = ts_solve(M, b, varargin)
%TS_SOLVE  inv(Sigma)*b for the covariance of a TS_MODEL, in O(N log N) per column.
%   Z = TS_SOLVE(M, B) solves Sigma*Z = B, Sigma = toeplitz(ACF) of the
%   model M (TS_MODEL), for the N-by-k array B, without forming Sigma: the
%   Gohberg-Semencul form of inv(Sigma) from its first column (triangular
%   Toeplitz products by FFT) and iterative refinement with the residual
%   B - Sigma*Z, in C++ (TS_MODEL_MEX). The error is about that of a
%   backward stable solve, cond(Sigma)*eps relative. Columns are series as
%   in TS_LOGLIK (a row of N values, N > 1, is one column).
%
%   Series with gaps: B with NaN at missing values (or TS_SOLVE(M, B,
%   'mask', O)) gives Z = inv(Sigma_oo)*B(o,:) at the observed rows o and
%   0 at the missing ones, per column (W*B, W = inv(Sigma_oo) padded with
%   zeros). Several series jointly (M from a d-by-d-by-N ACF): B N-by-d (or
%   N-by-d-by-k), Z = inv(Sigma)*B with the dN-by-dN joint covariance.
%
%   Errors: B not real with N rows, or holding Inf.
%
%   Example:
%     acf = 0.9 .^ (0:99)';  M = ts_model(acf);
%     b = randn(100, 2);
%     norm(ts_solve(M, b) - toeplitz(acf) \ b)      % rounding
%
%   See also TS_MODEL, TS_LOGLIK.

usage = 'ts_solve: usage: z = ts_solve(M, b [, ''mask'', mask]), M from ts_model';
if nargin < 2
  error(usage);
end
% One call of the C++ model where it takes the arguments as they are (no
% mask); any call it refuses (a joint model among them: it has other
% fields) goes the checked way below, which gives the messages.
if nargin == 2 && ndims(b) == 2
  try
    if ~strcmp(M.version, ts_version())
      error('ts_solve: another version');
    end
    z = ts_model_mex(4, M.acf, M.dacf, M.d2acf, M.x, M.logdet, M.trace, M.trace_second, ...
                     M.record, M.options, M.checksum, b);
  catch
    z = checked(M, b, varargin, usage);
  end
  return
end
z = checked(M, b, varargin, usage);
end

function z = checked(M, b, options, usage)
caller = 'ts_solve';
[~, mask] = ts_data_options(caller, options, 0, usage);
if ts_is_joint(M)
  state = ts_joint_state(M, caller);
  if ~isempty(mask)
    error('%s: missing values are taken for one series only, not for several jointly', caller);
  end
  if ~isnumeric(b) || ~isreal(b) || size(b, 1) ~= M.N || size(b, 2) ~= M.d || ndims(b) > 3 || ...
     any(~isfinite(b(:)))
    error('%s: b must be a real finite N-by-d (or N-by-d-by-k) array (N = %d, d = %d)', caller, M.N, M.d);
  end
  z = reshape(ts_jmex(caller, 3, state{:}, reshape(double(b), M.N, [])), size(b));
  return
end
state = ts_state(M, caller);
b = ts_check_data(b, 'b', caller, M.N, 'missing');
if ndims(b) > 2
  error('ts_solve: b must be N-by-k');
end
z = ts_mex(caller, 4, state{:}, b, ts_mask(mask, b, caller));
end
