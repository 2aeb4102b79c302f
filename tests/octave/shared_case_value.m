function x = shared_case_value (e)
## SHARED_CASE_VALUE  A value of tests/shared_cases/*.json as Octave's helpers take it.
##   The files hold every value tagged with its form, numbers as the hex of
##   their IEEE bits (tests/shared_cases/README.md); the Python suite reads
##   the same files. jsondecode gives a list of tagged values as a cell (or a
##   struct array when they have the same fields): both are taken.
  switch (e.t)
    case "vector"
      x = hex_values (e.v);
    case "matrix"
      x = reshape (hex_values (e.v), e.rows, e.cols);
    case "array"
      x = reshape (hex_values (e.v), e.shape(:)');
    case "scalar"
      x = hex2num (e.v);
    case "text"
      x = e.v;
    case "zero"
      x = 0;
    case "empty"
      x = [];
    case "pair"
      x = {shared_case_value(e.c), shared_case_value(e.r)};
    case "struct"
      x = struct ();
      for [value, key] = e.fields
        x.(key) = shared_case_value (value);
      endfor
    case "blocks"
      items = as_list (e.v);
      x = cell (e.b);
      for k = 1:numel (items)
        x{ceil (k / e.b), mod (k - 1, e.b) + 1} = shared_case_value (items{k});  # row-major
      endfor
    otherwise
      error ("shared_case_value: unknown tag '%s'", e.t);
  endswitch
endfunction

function x = hex_values (v)
  if (isempty (v))
    x = zeros (0, 1);
  else
    x = hex2num (v(:));
  endif
endfunction

function c = as_list (v)
  if (iscell (v))
    c = v(:)';
  else
    c = num2cell (v(:)');
  endif
endfunction
