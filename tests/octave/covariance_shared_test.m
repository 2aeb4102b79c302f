## The covariance helpers on the cases shared with the Python suite
## (tests/shared_cases/covariance.json): every output equal, to the bit, to
## the one recorded there. The Python functions of the same names must give
## the same outputs on the same file (python/tests/test_shared_cases.py).
## Run with covariance/ and this folder on the path, from any folder:
##   octave-cli -q -H --eval "exit (! test ('covariance_shared_test'))"

%!function c = listed (v)
%!  if (iscell (v))
%!    c = v(:)';
%!  else
%!    c = num2cell (v(:)');
%!  endif
%!endfunction

%!test
%! here = fileparts (which ("shared_case_value"));
%! file = fullfile (here, "..", "shared_cases", "covariance.json");
%! cases = jsondecode (fileread (file));
%! cases = listed (cases);
%! assert (numel (cases) > 0);
%! for k = 1:numel (cases)
%!   c = cases{k};
%!   args = cellfun (@shared_case_value, listed (c.args), "UniformOutput", false);
%!   expected = listed (c.expected);
%!   out = cell (1, numel (expected));
%!   [out{:}] = feval (c.call, args{:});
%!   for i = 1:numel (expected)
%!     want = shared_case_value (expected{i});
%!     got = out{i};
%!     assert (isequal (size (got), size (want)), "%s: output %d: size", c.name, i);
%!     assert (isequal (num2hex (got(:)), num2hex (want(:))), "%s: output %d differs", ...
%!             c.name, i);
%!   endfor
%! endfor
