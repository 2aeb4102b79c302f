%TS_FAMILY_MEX  The covariance families, simulation, fitting and diagnostics in C++, as the models/ functions call them.
%   Not meant to be called directly: TS_ACF, TS_SIMULATE, TS_FIT,
%   TS_FIT_SUMMARY, TS_FIT_FORECAST, TS_FIT_DIAGNOSTICS and TS_FIT_PLOT check
%   their arguments, give the messages and call this function with an
%   operation code. A covariance name travels as its character codes,
%   double('fgn + nugget'):
%
%     [acf, dacf, d2acf]     = TS_FAMILY_MEX(0, covname, theta, N, order)
%     [x, method, L, mineig] = TS_FAMILY_MEX(1, covname, theta, N, K, seed)
%     [x, method, L, mineig] = TS_FAMILY_MEX(2, acf, K, seed)
%     [est, se_f, se_h, cov_f, cov_h, info, trace, grad]
%                            = TS_FAMILY_MEX(3, covname, y, X, theta0, options)
%     [f, v]                 = TS_FAMILY_MEX(4, covname, theta, e, h)
%     u                      = TS_FAMILY_MEX(5, acf, e, order_limit)
%     [Q, p]                 = TS_FAMILY_MEX(6, u, lags, df)
%     [P, scale, names]      = TS_FAMILY_MEX(7, covname)
%     theta                  = TS_FAMILY_MEX(8, covname, y)
%     c                      = TS_FAMILY_MEX(9, x, lags)
%
%   0 the autocovariance and its derivatives (dacf N-by-P, d2acf N-by-P*P);
%   1, 2 exact draws (method 0 circulant embedding, 1 Durbin-Levinson);
%   3 the maximum-likelihood fit; 4 forecasts and their error variances;
%   5 standardized innovations; 6 the Ljung-Box statistic and its p-value;
%   7 the family's parameter count, scale and names; 8 a starting value;
%   9 the sample autocovariance about zero. The same C++ code
%   (stationary/families.h, simulate.h, fit.h, diagnostics.h) serves the
%   Python package.
%
%   See also TS_ACF, TS_SIMULATE, TS_FIT.
