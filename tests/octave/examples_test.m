## The examples users copy run as written: the octave blocks of README.md, in
## order and in one workspace (as a reader types them), and the example of
## each help text in models/ (ts_acf, ts_simulate, ts_fit ...) and of
## ts_hessian, each in a workspace of its own; both in a scratch folder (the
## figures they write go there). Run with the staged folder dist/octave and
## this folder on the path:
##   octave-cli -q -H --eval "exit (! test ('examples_test'))"
## `build_mex` (which compiles every module: the octave.build_mex test) is
## left out of the README's lines, and dist/octave is the staged folder found
## on the path.

%!function stage = stage_folder ()
%!  stage = make_absolute_filename (fileparts (which ("gen_terms")));
%!endfunction

%!function blocks = octave_blocks (file)
%!  text = fileread (file);
%!  blocks = regexp (text, '```octave\n(.*?)```', "tokens");
%!  blocks = cellfun (@(t) t{1}, blocks, "UniformOutput", false);
%!endfunction

## Runs the README's blocks one after another in this function's workspace;
## where a block says what its log-likelihood is, that is checked against a
## dense Cholesky of toeplitz(acf) on the same data.
%!function run_readme_blocks (blocks, stage)
%!  for b = 1:numel (blocks)
%!    block = regexprep (blocks{b}, '(^|\n)\s*build_mex[^\n]*', "$1");
%!    block = strrep (block, "dist/octave", stage);
%!    try
%!      evalc (block);
%!    catch err
%!      error ("README block %d: %s\n%s", b, err.message, blocks{b});
%!    end_try_catch
%!    if (! isempty (strfind (block, "loglik = ")))
%!      L = chol (toeplitz (acf), "lower");  z = L \ x;
%!      dense = -(numel (acf) * log (2*pi) + 2 * sum (log (diag (L))) + z' * z) / 2;
%!      assert (loglik, dense, 1e-10 * abs (dense));
%!    endif
%!    if (! isempty (strfind (block, "gen_from_matrix (T")))
%!      assert (size (G), [3*m, 4]);                    # the generator it says
%!      assert (r5, log (det (A)), 1e-12 * abs (r5));
%!      assert (r1, -m, 1e-12 * m);
%!    endif
%!  endfor
%!endfunction

%!function run_example (name)
%!  text = help (name);
%!  at = strfind (text, "Example");
%!  stop = strfind (text, "See also");
%!  assert (! isempty (at) && ! isempty (stop), [name, ": no example before See also"]);
%!  code = text(at(1):stop(end) - 1);
%!  code = code(find (code == "\n", 1) + 1:end);        # the lines after "Example..."
%!  try
%!    evalc (code);
%!  catch err
%!    error ("%s's example: %s\n%s", name, err.message, code);
%!  end_try_catch
%!endfunction

%!test
%! readme = fullfile (fileparts (file_in_loadpath ("examples_test.m")), "..", "..", "README.md");
%! blocks = octave_blocks (readme);
%! assert (numel (blocks) >= 1, "README.md: no octave block found");
%! stage = stage_folder ();
%! here = pwd ();  scratch = tempname ();  mkdir (scratch);
%! unwind_protect
%!   cd (scratch);
%!   run_readme_blocks (blocks, stage);
%! unwind_protect_cleanup
%!   cd (here);  confirm_recursive_rmdir (false, "local");  rmdir (scratch, "s");
%! end_unwind_protect

%!test
%! here = pwd ();  scratch = tempname ();  mkdir (scratch);
%! unwind_protect
%!   cd (scratch);
%!   for name = {"ts_acf", "ts_simulate", "ts_fit", "ts_fit_summary", "ts_fit_forecast", ...
%!               "ts_fit_diagnostics", "ts_fit_plot"}
%!     run_example (name{1});
%!   endfor
%!   assert (isfile ("fgn_fit.png"), "ts_fit_plot's example wrote no figure");
%!   run_example ("ts_hessian");            # the one likelihood_test does not run
%! unwind_protect_cleanup
%!   cd (here);  confirm_recursive_rmdir (false, "local");  rmdir (scratch, "s");
%! end_unwind_protect
