function v = ts_check_data(v, name, caller, rows)
%TS_CHECK_DATA  A real finite double array with ROWS rows (a vector of ROWS values becomes a column), or an error.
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
if ~all(isfinite(v(:)))
  error('%s: %s must not contain NaN or Inf', caller, name);
end
end
