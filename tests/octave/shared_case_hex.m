function e = shared_case_hex (x)
## SHARED_CASE_HEX  A numeric result in the tagged form of tests/shared_cases
##   (see SHARED_CASE_VALUE): a vector for a column, a matrix otherwise.
  x = double (x);
  if (columns (x) == 1)
    e = struct ("t", "vector", "v", {cellstr(num2hex (x))'});
  else
    e = struct ("t", "matrix", "rows", rows (x), "cols", columns (x), ...
                "v", {cellstr(num2hex (x(:)))'});
  endif
  if (isempty (x))
    e.v = {};
  endif
endfunction
