function g = ts_product_generator(M, s)
%TS_PRODUCT_GENERATOR  inv(Sigma)*S, S = toeplitz(s), as alpha*I plus a sum of three products L(u)*L(v)'.
%   The scale alpha = s(1)/acf(1) takes out the part of S along Sigma (all of
%   S for a scale parameter), and St = S - alpha*Sigma, with first column
%   st, goes through the displacement of Mt = inv(Sigma)*St,
%       Mt - Z*Mt*Z' = U*V',   Z the lower shift,
%       U = [x, y, q],   V = [St*x/x0, -(St*y/x0 + Z*J*st), e_1],
%   (x, x0, y as in TS_INVERSE_TIMES, J the reversal, q = Z*inv(Sigma)*Z'*w
%   with w = (st(1)/2, st(2), ..): one Gohberg-Semencul solve, not refined,
%   so that all three terms use the same approximate inverse and their
%   cancellation stays consistent; refining q alone measured 10-100 times
%   worse), so that
%   Mt = sum_k L(U(:,k))*L(V(:,k))'. Returns alpha, U, V, their transforms,
%   and the trace tr(inv(Sigma)*S) = alpha*N + sum_k sum_t (N-t)*U(t,k)*V(t,k)
%   (TS_SPLIT_GENERATOR adds what the Fisher traces read).
N = M.N;
n = M.n;
g.alpha = s(1) / M.acf(1);
st = s - g.alpha * M.acf;
st(1) = 0;
q = ts_inverse_times(M, [st(2:N); 0]);
q = [0; q(1:N-1)];
Ct = ts_circulant(st, n);
xy = ts_toeplitz_times(Ct, [M.x, M.y]) / M.x0;
g.U = [M.x, M.y, q];
g.V = [xy(:, 1), -(xy(:, 2) + [0; st(N:-1:2)]), [1; zeros(N - 1, 1)]];
g.weights = (N:-1:1)';
g.trace_rest = sum(g.weights .* sum(g.U .* g.V, 2));
g.trace = g.alpha * N + g.trace_rest;
end
