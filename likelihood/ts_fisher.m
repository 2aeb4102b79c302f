function F = ts_fisher(M, varargin)
%TS_FISHER  Expected Fisher information of a stationary Gaussian model in theta.
%   F = TS_FISHER(M, DMU, K) for the model M = TS_MODEL(ACF, DACF), k
%   independent series (default K = 1) with mean derivatives DMU (N-by-p,
%   default none):
%
%     F(i,j) = K * ( tr(inv(Sigma)*S_i*inv(Sigma)*S_j)/2 + DMU(:,i)'*inv(Sigma)*DMU(:,j) )
%
%   with S_i = toeplitz(DACF(:, i)). The trace term costs O(N log N) per
%   pair (FFT convolutions of the displacement generators of
%   inv(Sigma)*S_i; O(N^2) with TS_MODEL's 'direct'); the mean term is one
%   refined solve with the p columns of DMU. All of it in C++
%   (TS_MODEL_MEX). p = 0 gives a 0-by-0 F.
%
%   Series with gaps: TS_FISHER(M, DMU, K, 'mask', O), O logical N-by-1
%   (K series that miss the same values) or N-by-k (one column per series,
%   K then 1 or k): the information of the observed values, the sum over
%   the series of tr(W*S_i,oo*W*S_j,oo)/2 + DMU(o,i)'*W*DMU(o,j), W =
%   inv(Sigma_oo), in C++ from the gap model of each distinct mask.
%   Several series jointly (M from a d-by-d-by-N ACF): DMU N-by-d-by-p, K
%   realizations; the formula above with the dN-by-dN joint covariance.
%
%   Accuracy: see TS_MODEL (the Fisher information against 60-digit
%   references).
%
%   Errors: DMU not real finite N-by-p, K not a positive integer.
%
%   Example (the standard errors of an AR(1) fit, as TS_FIT gives them):
%     x = ts_simulate('ar1', [0.6; 1], 1000, 1, 2);
%     res = ts_fit(x, 'ar1');
%     [acf, dacf] = ts_acf('ar1', res.params, 1000);
%     F = ts_fisher(ts_model(acf, dacf));
%     [sqrt(diag(inv(F))), res.bse]                    % equal to rounding
%
%   See also TS_MODEL, TS_LOGLIK, TS_HESSIAN.

usage = 'ts_fisher: usage: F = ts_fisher(M [, dmu [, k]] [, ''mask'', mask])';
if nargin < 1
  error(usage);
end
% One call of the C++ model where it takes the arguments as they are (no
% mask); any call it refuses (a joint model among them: it has other
% fields) goes the checked way below, which gives the messages.
if nargin <= 3 && (nargin < 2 || ndims(varargin{1}) == 2)
  args = [varargin, {[], 1}];
  try
    if ~strcmp(M.version, ts_version())
      error('ts_fisher: another version');
    end
    F = ts_model_mex(2, M.acf, M.dacf, M.d2acf, M.x, M.logdet, M.trace, M.trace_second, ...
                     M.record, M.options, M.checksum, args{1}, args{2});
  catch
    F = checked(M, varargin, usage);
  end
  return
end
F = checked(M, varargin, usage);
end

function F = checked(M, options, usage)
caller = 'ts_fisher';
[args, mask] = ts_data_options(caller, options, 2, usage);
[dmu, k] = args{:};
if isempty(k)
  k = 1;
end
if ~isnumeric(k) || ~isscalar(k) || ~isreal(k) || k < 1 || k ~= fix(k)
  error('%s: k, the number of series, must be a positive integer', caller);
end
if ts_is_joint(M)
  state = ts_joint_state(M, caller);
  if ~isempty(mask)
    error('%s: missing values are taken for one series only, not for several jointly', caller);
  end
  F = ts_jmex(caller, 2, state{:}, ts_joint_dmu(M, dmu, caller), double(k));
  return
end
state = ts_state(M, caller);
if ~isempty(dmu)
  dmu = ts_check_data(dmu, 'dmu', caller, M.N);
  if size(dmu, 2) ~= M.p || ndims(dmu) > 2
    error('%s: dmu must be N-by-%d (one column per parameter of the model)', caller, M.p);
  end
end
if isempty(mask)
  F = ts_mex(caller, 2, state{:}, dmu, double(k));
  return
end
mask = ts_mask(mask, zeros(M.N, size(mask, 2)), caller);
if size(mask, 2) > 1 && k ~= 1 && k ~= size(mask, 2)
  error('%s: k must be 1 or the number of columns of the mask (%d)', caller, size(mask, 2));
end
F = ts_mex(caller, 2, state{:}, dmu, double(k), mask);
end
