function v = ts_column (v, caller, name)
% A finite real double vector as a column.
if ~isnumeric (v) || ~isreal (v) || issparse (v) || ~isvector (v) || any (~isfinite (v(:)))
  error ('%s: %s must be a finite real vector', caller, name);
end
v = double (v(:));
end
