function ts_fit_plot (res, file, steps, lags, Xf)
%TS_FIT_PLOT  A PNG figure of a fit: the series with its forecast, and its autocovariance.
%   TS_FIT_PLOT(RES, FILE) saves to FILE (PNG, drawn off-screen: no display
%   needed) two panels: the last 500 values of the first series of the
%   TS_FIT result RES with the forecast of the next 50 values and their 95%
%   prediction intervals, and the residuals' sample autocovariance beside
%   the fitted one over 50 lags. Octave draws with gnuplot's PNG terminal
%   (the gnuplot program), MATLAB with an invisible figure.
%   TS_FIT_PLOT(RES, FILE, STEPS, LAGS, XF) sets the forecast length, the
%   number of lags and the future regressors of a fit with a mean X*beta.
%
%   Example:
%     res = ts_fit (ts_simulate ('fgn', [0.8; 1], 5000), 'fgn');
%     ts_fit_plot (res, 'fgn_fit.png');
%
%   See also TS_FIT, TS_FIT_FORECAST.
if nargin < 2
  error ('ts_fit_plot: two inputs required: RES, FILE');
end
if nargin < 3 || isempty (steps), steps = 50; end
if nargin < 4 || isempty (lags), lags = 50; end
if nargin < 5, Xf = []; end
N = size (res.y, 1);
[f, lo, hi] = ts_fit_forecast (res, steps, Xf);
lags = min (lags, N);
c = ts_family_mex (9, ts_residuals (res), double (lags));
model = ts_family_mex (0, ts_covname_codes (res.covname, 'ts_fit_plot'), res.theta, double (lags), 0);
t0 = max (1, N - 499);
ft = ((N + 1):(N + steps))';
estimates = cellfun (@(n, v) sprintf ('%s = %.5g', n, v), res.names, num2cell (res.params'), ...
                     'UniformOutput', false);
estimates = strjoin (estimates, ', ');
heading = sprintf ('%s fit: %s; forecast with 95%% prediction intervals', res.covname, estimates);
if exist ('OCTAVE_VERSION', 'builtin') ~= 0
  plot_with_gnuplot (file, heading, (t0:N)', res.y(t0:N, 1), ft, [f(:, 1), lo(:, 1), hi(:, 1)], ...
                     (0:lags-1)', [c, model]);
  return
end
h = figure ('visible', 'off');
subplot (2, 1, 1);
plot (t0:N, res.y(t0:N, 1), 'color', [0.3 0.3 0.3]);
hold on;
plot (ft, lo(:, 1), 'b--', ft, hi(:, 1), 'b--', ft, f(:, 1), 'b-');
hold off;
title (heading);
xlabel ('t');
subplot (2, 1, 2);
plot (0:lags-1, c, 'ko', 0:lags-1, model, 'r-');
legend ('sample (residuals)', 'fitted model');
xlabel ('lag');
ylabel ('autocovariance');
print (h, file, '-dpng');
close (h);
end

function plot_with_gnuplot (file, heading, t, y, ft, fc, lags, acfs)
base = tempname ();
names = {[base, '_y.dat'], [base, '_f.dat'], [base, '_a.dat'], [base, '.gp']};
cleanup = onCleanup (@() remove_files (names));
write_columns (names{1}, [t, y]);
write_columns (names{2}, [ft, fc]);
write_columns (names{3}, [lags, acfs]);
fid = fopen (names{4}, 'w');
fprintf (fid, 'set terminal pngcairo size 900,700\n');
fprintf (fid, 'set output "%s"\n', file);
fprintf (fid, 'set multiplot layout 2,1\n');
fprintf (fid, 'set title "%s"\n', heading);
fprintf (fid, 'set key outside top center horizontal\n');
fprintf (fid, 'set xlabel "t"\n');
fprintf (fid, ['plot "%s" using 1:2 with lines lc rgb "#555555" title "series", ', ...
               '"%s" using 1:3:4 with filledcurves lc rgb "#a0c0ff" title "95%% interval", ', ...
               '"%s" using 1:2 with lines lw 2 lc rgb "#0030c0" title "forecast"\n'], names{1}, names{2}, names{2});
fprintf (fid, 'set title "autocovariance"\nset key inside top right vertical\nset xlabel "lag"\n');
fprintf (fid, ['plot "%s" using 1:2 with points pt 7 ps 0.6 lc rgb "#333333" title "sample (residuals)", ', ...
               '"%s" using 1:3 with lines lw 2 lc rgb "#d04000" title "fitted model"\n'], names{3}, names{3});
fprintf (fid, 'unset multiplot\n');
fclose (fid);
[status, out] = system (sprintf ('gnuplot "%s"', names{4}));
if status ~= 0
  error ('ts_fit_plot: gnuplot failed: %s', out);
end
end

function write_columns (name, M)
fid = fopen (name, 'w');
fprintf (fid, [repmat('%.17g ', 1, size (M, 2)), '\n'], M');
fclose (fid);
end

function remove_files (names)
for k = 1:numel (names)
  if exist (names{k}, 'file')
    delete (names{k});
  end
end
end

%!test
%! res = ts_fit (ts_simulate ('ar1', [0.7; 1], 600, 1, 2), 'ar1');
%! file = [tempname(), '.png'];
%! ts_fit_plot (res, file, 20, 30);
%! info = dir (file);
%! assert (info.bytes > 1000);
%! delete (file);
