function v = ts_check_data(v, name, caller, rows, missing)
%TS_CHECK_DATA  A real finite double array with ROWS rows (a vector of ROWS values becomes a column), or an error.
%   TS_CHECK_DATA(V, NAME, CALLER, ROWS, 'missing') lets V hold NaN (a
%   missing value) but not Inf.
if ~isnumeric(v) || ~isreal(v) || issparse(v)
  error('%s: %s must be a real numeric array', caller, name);
end
v = double(v);
if isvector(v) && numel(v) == rows
  v = v(:);
end
if size(v, 1) ~= rows
  error('%s: %s must have %d rows (one per value of the series), not %d', ...
        caller, name, rows, size(v, 1));
end
if nargin > 4
  if any(isinf(v(:)))
    error('%s: %s must not contain Inf (NaN marks a missing value)', caller, name);
  end
elseif ~all(isfinite(v(:)))
  error('%s: %s must not contain NaN or Inf', caller, name);
end
end
