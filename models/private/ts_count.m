function n = ts_count (n, caller, name)
% A positive whole number.
if ~isnumeric (n) || ~isscalar (n) || ~isreal (n) || n < 1 || n ~= fix (n) || ~isfinite (n)
  error ('%s: %s must be a positive whole number', caller, name);
end
n = double (n);
end
