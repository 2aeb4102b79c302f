function t = ts_trace_pair(gi, gj, N, direct)
%TS_TRACE_PAIR  tr(inv(Sigma)*Si*inv(Sigma)*Sj) from the product generators of Si and Sj, in O(N log N).
%   With Mi = alpha_i*I + sum_k L(a_k)*L(b_k)' (TS_PRODUCT_GENERATOR),
%   tr(Mi*Mj) = alpha_i*alpha_j*N + alpha_i*tr(Mtj) + alpha_j*tr(Mti)
%             + sum_{k,l} tau(a_k, b_k, c_l, d_l),
%   and for four vectors (indices 0 .. N-1, zero outside)
%       tau(a, b, c, d) = tr(L(a)*L(b)'*L(c)*L(d)')
%         = sum_{p,q} (N - max(p,q))*a_p*b_q*R_cd(p-q) - sum_{e>0} e*R_ad(e)*R_bc(e),
%   R_uv(e) = sum_t u_t*v_(t+e): the first sum is split at p = q into two
%   causal convolutions with R_cd, so every term is a convolution: by FFT
%   (O(N log N), rounding normwise in the largest terms), or with DIRECT
%   true by conv and filter (O(N^2), rounding relative to each sum's own
%   terms: 100-1000 times more accurate where the vectors decay, as for a
%   near-unit-root AR(1)).
w = gi.weights;
lags = (1:N-1)';
t = 0;
if direct
  for l = 1:3
    c = gj.U(:, l);
    d = gj.V(:, l);
    Rcd = conv(flipud(c), d);                  % lag e at index N + e
    Rplus = [0; Rcd(N+1:2*N-1)];
    Rminus = [0; Rcd(N-1:-1:1)];
    for k = 1:3
      a = gi.U(:, k);
      b = gi.V(:, k);
      first = a .* filter(Rplus, 1, b) + b .* filter(Rminus, 1, a) + a .* b * Rcd(N);
      Rad = conv(flipud(a), d);
      Rbc = conv(flipud(b), c);
      t = t + sum(w .* first) - sum(lags .* Rad(N + lags) .* Rbc(N + lags));
    end
  end
  t = t + gi.alpha * gj.alpha * N + gi.alpha * gj.trace_rest + gj.alpha * gi.trace_rest;
  return
end
for l = 1:3
  t1 = real(ifft(bsxfun(@times, gi.Vh, gj.Rplus(:, l)), [], 1));
  t2 = real(ifft(bsxfun(@times, gi.Uh, gj.Rminus(:, l)), [], 1));
  first = gi.U .* t1(1:N, :) + gi.V .* t2(1:N, :) + gi.U .* gi.V * gj.R0(l);
  Rad = real(ifft(bsxfun(@times, conj(gi.Uh), gj.Vh(:, l)), [], 1));
  Rbc = real(ifft(bsxfun(@times, conj(gi.Vh), gj.Uh(:, l)), [], 1));
  t = t + sum(w .* sum(first, 2)) - sum(lags .* sum(Rad(2:N, :) .* Rbc(2:N, :), 2));
end
t = t + gi.alpha * gj.alpha * N + gi.alpha * gj.trace_rest + gj.alpha * gi.trace_rest;
end
