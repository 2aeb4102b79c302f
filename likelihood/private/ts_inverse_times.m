function z = ts_inverse_times(M, b)
%TS_INVERSE_TIMES  inv(Sigma)*b from the Gohberg-Semencul form, without refinement.
%   With x = inv(Sigma)*e_1, x0 = x(1), y = [0; x(N:-1:2)] and L(v) the lower
%   triangular Toeplitz matrix with first column v,
%       inv(Sigma) = (L(x)*L(x)' - L(y)*L(y)') / x0,
%   four triangular Toeplitz products, each an FFT convolution: O(N log N)
%   per column of b.
B = fft(b, M.n, 1);
z = (lower_times(M.X, upper_times(M.X, B, M.N), M.N) ...
     - lower_times(M.Y, upper_times(M.Y, B, M.N), M.N)) / M.x0;
end

function z = upper_times(V, U, N)
% L(v)'*u from the transforms V and U: a correlation, kept to its N entries.
z = ifft(bsxfun(@times, conj(V), U), [], 1);
z = real(z(1:N, :));
end

function z = lower_times(V, u, N)
% L(v)*u: the first N entries of the convolution of v and u.
z = ifft(bsxfun(@times, V, fft(u, size(V, 1), 1)), [], 1);
z = real(z(1:N, :));
end
