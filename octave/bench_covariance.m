function t = bench_covariance(orders)
%BENCH_COVARIANCE  Time building each function's inputs with the covariance helpers against the call.
%   BENCH_COVARIANCE takes the autocovariance of an AR(1) series
%   (x(t) = 0.9*x(t-1) + e(t)) and, for generators of N = 1000, 2000, 4000
%   and 8000 rows, times each gen_*_inputs helper (the generator, never
%   forming T) against the module call on its result (best of three each).
%   It prints one row per helper and N: the build time, the module time and
%   their ratio in percent.
%
%   T = BENCH_COVARIANCE(ORDERS) uses the generator row counts in ORDERS
%   and returns one row per helper and order: [N, build, module] in seconds.
%   Run it with the stage folder (dist/octave) on the path.
%
%   See also GEN_FROM_BLOCKS, GEN_FASTTERMS_INPUTS, BENCH_FASTTERMS.

if nargin < 1
  orders = [1000, 2000, 4000, 8000];
end
phi = 0.9;
if exist('OCTAVE_VERSION', 'builtin') ~= 0
  fprintf('GNU Octave %s\n', OCTAVE_VERSION);
else
  fprintf('MATLAB %s\n', version);
end
% name, blocks per generator, builder of the inputs from (acf, m), module
cases = {
  'gen_fastterms_inputs', 2, @(acf, m) call_helper(@gen_fastterms_inputs, 2, acf(1:m), ones(m, 1)), 'gen_fastterms';
  'gen_terms_inputs',     3, @(acf, m) call_helper(@gen_terms_inputs, 2, acf(1:m), acf(1:m) .* (0:m-1)', ones(m, 1)), 'gen_terms';
  'gen_curv_inputs',      3, @(acf, m) call_helper(@gen_curv_inputs, 2, acf(1:m), {acf(m+1:2*m), acf(m+1:-1:2)}, ones(m, 1)), 'gen_curv';
  'gen_quad_inputs',      3, @(acf, m) call_helper(@gen_quad_inputs, 2, acf, ones(m, 1)), 'gen_quad';
  'gen_cross_inputs',     4, @(acf, m) call_helper(@gen_cross_inputs, 3, acf, ones(m, 1), 2), 'gen_cross';
  'gen_predict_inputs',   0, @(acf, m) call_helper(@gen_predict_inputs, 2, acf, ones(m, 1), 10), 'gen_predict'};
fprintf('%-22s %6s %12s %12s %8s\n', 'helper', 'N', 'build (ms)', 'module (ms)', 'build %');
t = zeros(0, 3);
for k = 1:size(cases, 1)
  [name, count, build, module] = cases{k, :};
  for N = orders
    if count == 0
      m = N - 11;                        % K observed values, 10 forecasts, the y row
    else
      m = floor(N / count);
    end
    acf = phi .^ (0:3*m + 10)' / (1 - phi^2);
    build_time = inf;
    for rep = 1:3
      tic;
      inputs = build(acf, m);
      build_time = min(build_time, toc);
    end
    module_time = inf;
    for rep = 1:3
      tic;
      feval(module, inputs{:});
      module_time = min(module_time, toc);
    end
    fprintf('%-22s %6d %12.3f %12.3f %8.2f\n', name, size(inputs{1}, 1), 1e3 * build_time, ...
            1e3 * module_time, 100 * build_time / module_time);
    t(end+1, :) = [size(inputs{1}, 1), build_time, module_time];   %#ok<AGROW>
  end
end
end

function out = call_helper(helper, nout, varargin)
% The first NOUT outputs of HELPER on the inputs, as a cell.
out = cell(1, nout);
[out{:}] = helper(varargin{:});
end
