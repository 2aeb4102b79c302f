function g = ts_split_generator(g, N, n)
%TS_SPLIT_GENERATOR  What TS_TRACE_PAIR reads from a product generator (TS_PRODUCT_GENERATOR).
%   U, V split for accurate FFT products (TS_SPLIT), and the correlations
%   of U(:, k) and V(:, k) at lags d >= 0 (R) and d <= 0 (Rneg),
%   R(d+1, k) = sum_t U(t,k)*V(t+d,k), Rneg(d+1, k) = sum_t V(t,k)*U(t+d,k),
%   split as well: R0 = R(1, :), Rplus(k) = [0; R(2:N, k)], Rminus(k) =
%   [0; Rneg(2:N, k)].
g.Us = ts_split(g.U, n);
g.Vs = ts_split(g.V, n);
g.R0 = zeros(1, 3);
for k = 1:3
  R = ts_split_product(g.Us(k), g.Vs(k), N, 'corr');
  Rneg = ts_split_product(g.Vs(k), g.Us(k), N, 'corr');
  g.R0(k) = R(1);
  g.Rplus(k) = ts_split([0; R(2:N)], n);
  g.Rminus(k) = ts_split([0; Rneg(2:N)], n);
end
end
