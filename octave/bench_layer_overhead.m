function results = bench_layer_overhead(sizes, runs)
%BENCH_LAYER_OVERHEAD  Time of ts_model, ts_loglik (with gradient) and ts_fisher against their C++ part.
%   RESULTS = BENCH_LAYER_OVERHEAD(SIZES, RUNS) times, for fractional
%   Gaussian noise with theta = [H, sigma^2] (p = 2, H = 0.8) and one
%   series x(i) = sin(0.37 i) + 0.1 mod(i, 7) of N values, for every N in
%   SIZES (default 8, 64, 4000, 16000, 64000), each of
%
%     ts_model(acf, dacf)   [ll, grad] = ts_loglik(M, x)   F = ts_fisher(M)
%
%   and, in turns with it call by call, the TS_MODEL_MEX call it makes (the
%   C++ model alone, with Octave's MEX call): a loop of calls (enough for
%   about 0.05 s each), best of RUNS loops (default 5). Prints microseconds per call, the
%   ratio layer / MEX and the layer's own part (the difference). Run
%   single-threaded and pinned: OPENBLAS_NUM_THREADS=1 taskset -c K
%   octave-cli ...
%
%   See also TS_MODEL, TS_LOGLIK, TS_FISHER, BENCH_LIKELIHOOD.

if nargin < 1 || isempty(sizes)
  sizes = [8, 64, 4000, 16000, 64000];
end
if nargin < 2 || isempty(runs)
  runs = 5;
end
H = 0.8;
fprintf('fGn, H = %.2f, p = 2, one series; microseconds per call, best of %d loops\n', H, runs);
fprintf('%7s | %-22s | %10s %10s %7s %8s\n', 'N', 'call', 'layer us', 'MEX us', 'ratio', 'own us');
results = struct('N', {}, 'call', {}, 'layer', {}, 'mex', {});
for N = sizes
  k = (0:N-1)';
  u = @(t, m) abs(t) .^ (2*H) .* (2 * log(max(abs(t), 1))) .^ m;
  lag = @(m) (u(k + 1, m) - 2 * u(k, m) + u(k - 1, m)) / 2;
  acf = lag(0);
  dacf = [lag(1), acf];
  x = sin(0.37 * (1:N)') + 0.1 * mod((1:N)', 7);
  M = ts_model(acf, dacf);
  s = {M.acf, M.dacf, M.d2acf, M.x, M.logdet, M.trace, M.trace_second, M.record, M.options, ...
       M.checksum};
  % Each call, its MEX call, and the results each returns as the layer asks for them.
  calls = {'ts_model(acf, dacf)', @() ts_model(acf, dacf), ...
           @() ts_model_mex(0, acf, dacf, [], M.options), [1, 6];
           '[ll, grad] = ts_loglik', @() ts_loglik(M, x), @() ts_model_mex(1, s{:}, x, []), [2, 3];
           'ts_fisher(M)', @() ts_fisher(M), @() ts_model_mex(2, s{:}, [], 1), [1, 1]};
  for c = 1:rows(calls)
    layer = calls{c, 2};
    mex = calls{c, 3};
    started = tic;
    layer();
    layer();
    count = max(1, min(20000, round(0.05 / max(toc(started), 1e-6))));
    best = [inf, inf];
    one = cell(1, calls{c, 4}(1));
    two = cell(1, calls{c, 4}(2));
    for r = 1:runs
      % The two in turns, call by call, so that both see the same load.
      t = [0, 0];
      for i = 1:count
        started = tic;
        [one{:}] = layer();
        t(1) = t(1) + toc(started);
        started = tic;
        [two{:}] = mex();
        t(2) = t(2) + toc(started);
      end
      best = min(best, t / count);
    end
    fprintf('%7d | %-22s | %10.1f %10.1f %7.3f %8.1f\n', N, calls{c, 1}, 1e6 * best, ...
            best(1) / best(2), 1e6 * (best(1) - best(2)));
    results(end+1) = struct('N', N, 'call', calls{c, 1}, 'layer', best(1), 'mex', best(2)); %#ok<AGROW>
  end
end
end
