function x = check_vector(x, name, caller, count)
%CHECK_VECTOR  X as a double column, or an error naming CALLER and NAME.
%   X must be a real, full, non-empty numeric vector of finite values; with
%   COUNT given, of exactly COUNT values.
if ~(isnumeric(x) && isreal(x) && isvector(x) && ~isempty(x) && ~issparse(x))
  error('%s: %s must be a real, full, non-empty numeric vector', caller, name);
end
if ~isa(x, 'double')
  x = double(x);
end
x = x(:);
if ~all(isfinite(x))
  error('%s: %s must not contain NaN or Inf', caller, name);
end
if nargin > 3 && numel(x) ~= count
  error('%s: %s must have %d values, not %d', caller, name, count, numel(x));
end
end
