function z = ts_toeplitz_times(C, u)
%TS_TOEPLITZ_TIMES  toeplitz(a)*u by circulant embedding: C = TS_CIRCULANT(a, n), u N0-by-k.
%   Rounding is normwise: about log2(n)*eps*norm(a, 1)*norm(u) per column.
N0 = size(u, 1);
z = ifft(bsxfun(@times, C, fft(u, size(C, 1), 1)), [], 1);
z = real(z(1:N0, :));
end
