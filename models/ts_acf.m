function [acf, dacf, d2acf] = ts_acf (covname, theta, N)
%TS_ACF  Autocovariance of a covariance family, with exact derivatives.
%   ACF = TS_ACF(COVNAME, THETA, N) is the autocovariance at lags 0 .. N-1
%   (N-by-1) of the covariance named COVNAME at the parameters THETA.
%   [ACF, DACF] = TS_ACF(...) also gives its derivatives, N-by-P, and
%   [ACF, DACF, D2ACF] the second derivatives, N-by-P-by-P: the inputs of
%   TS_MODEL. Computed in C++ in O(N) (O(N log N) for ARFIMA with an AR part).
%
%   COVNAME names families joined by '+', with at most one 'nugget':
%     white        s2                       acf(k) = 0 for k >= 1
%     ar1          phi, s2                  s2 phi^k / (1 - phi^2)
%     arma(p,q)    phi1..p, theta1..q, s2   phi(B) x = theta(B) e, var e = s2
%     fgn          H, s2                    s2 (|k+1|^2H - 2|k|^2H + |k-1|^2H) / 2
%     arfima(p,q)  phi1..p, d, theta1..q, s2  phi(B) (1-B)^d x = theta(B) e
%     matern       nu, l, s2                s2 2^(1-nu)/gamma(nu) z^nu K_nu(z), z = sqrt(2 nu) k / l
%     sqexp        l, s2                    s2 exp(-k^2 / (2 l^2))
%     powexp       l, alpha, s2             s2 exp(-(k / l)^alpha)
%     nugget       tau2                     adds tau2 at lag 0
%   THETA lists the terms' parameters in order (TS_FIT's result names them).
%   Domains: |phi| < 1 (stationary AR parts), 0 < H < 1, |d| < 1/2,
%   0 < nu <= 100, l > 0, 0 < alpha <= 2, scales > 0, tau2 >= 0.
%   Accuracy against 60-digit values: 1e-15 .. 6e-15 relative for most
%   families (Matern derivatives in nu: a few 1e-15 of s2 absolute).
%
%   Example:
%     [acf, dacf] = ts_acf ('ar1', [0.9; 1], 1000);   % exact dacf, no hand algebra
%     M = ts_model (acf, dacf);
%
%   See also TS_SIMULATE, TS_FIT, TS_MODEL.
if nargin ~= 3
  error ('ts_acf: three inputs required: COVNAME, THETA, N');
end
[acf, dacf, d2] = ts_family_mex (0, ts_covname_codes (covname, 'ts_acf'), ts_column (theta, 'ts_acf', 'THETA'), ...
                                 ts_count (N, 'ts_acf', 'N'), min (nargout, 3) - 1 + (nargout == 0));
if nargout > 2
  P = size (dacf, 2);
  d2acf = reshape (d2, [N, P, P]);
end
end

%!test
%! [a, d] = ts_acf ('ar1', [0.5; 2], 4);
%! k = (0:3)';
%! assert (a, 2 * 0.5 .^ k / 0.75, 1e-15);
%! assert (d(:, 2), 0.5 .^ k / 0.75, 1e-15);
%!test
%! h = 1e-6;
%! [a, d, d2] = ts_acf ('fgn + nugget', [0.7; 2; 0.5], 30);
%! assert (size (d2), [30, 3, 3]);
%! fd = (ts_acf ('fgn + nugget', [0.7 + h; 2; 0.5], 30) - ts_acf ('fgn + nugget', [0.7 - h; 2; 0.5], 30)) / (2 * h);
%! assert (fd, d(:, 1), 1e-7);
%!error <unknown covariance> ts_acf ('gauss', 1, 3)
%!error <parameter H is outside its domain> ts_acf ('fgn', [1.5; 1], 3)
