function acf = check_acf(acf, name, caller, count)
%CHECK_ACF  An autocovariance as a double column (lags 0, 1, ...), or an error.
%   Besides the checks of CHECK_VECTOR: at least COUNT values (when given),
%   and acf(1), the variance, positive.
acf = check_vector(acf, name, caller);
if nargin > 3 && numel(acf) < count
  error('%s: %s needs at least %d values (lags 0 .. %d), not %d', caller, name, count, ...
        count - 1, numel(acf));
end
if ~(acf(1) > 0)
  error('%s: %s(1) is a variance and must be positive, not %g', caller, name, acf(1));
end
end
