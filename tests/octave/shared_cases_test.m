## The covariance helpers and the likelihood layer on the cases shared with
## the Python suite (tests/shared_cases/*.json): every output as recorded
## there, to the bit for the helpers, within the case's tolerance (relative,
## 2-norm) where it gives one (the likelihood layer's FFTs). The Python
## functions of the same names are held to the same files
## (python/tests/test_shared_cases.py). Run with covariance/, likelihood/,
## the Octave modules and this folder on the path:
##   octave-cli -q -H --eval "exit (! test ('shared_cases_test'))"

%!function c = listed (v)
%!  if (iscell (v))
%!    c = v(:)';
%!  elseif (isempty (v))
%!    c = {};
%!  else
%!    c = num2cell (v(:)');
%!  endif
%!endfunction

%!function check_file (name)
%!  here = fileparts (which ("shared_case_value"));
%!  cases = listed (jsondecode (fileread (fullfile (here, "..", "shared_cases", name))));
%!  assert (numel (cases) > 0);
%!  for k = 1:numel (cases)
%!    c = cases{k};
%!    args = cellfun (@shared_case_value, listed (c.args), "UniformOutput", false);
%!    if (isfield (c, "model"))
%!      model = cellfun (@shared_case_value, listed (c.model), "UniformOutput", false);
%!      args = [{ts_model(model{:})}, args];
%!    endif
%!    expected = listed (c.expected);
%!    out = cell (1, numel (expected));
%!    [out{:}] = feval (c.call, args{:});
%!    for i = 1:numel (expected)
%!      want = shared_case_value (expected{i});
%!      got = out{i};
%!      assert (isequal (size (got), size (want)), "%s: output %d: size", c.name, i);
%!      if (isfield (c, "tolerance"))
%!        err = norm (got(:) - want(:)) / max (norm (want(:)), realmin);
%!        assert (err <= c.tolerance, "%s: output %d off by %.1e", c.name, i, err);
%!      else
%!        assert (isequal (num2hex (got(:)), num2hex (want(:))), "%s: output %d differs", ...
%!                c.name, i);
%!      endif
%!    endfor
%!  endfor
%!endfunction

%!test check_file ("covariance.json");
%!test check_file ("likelihood.json");
