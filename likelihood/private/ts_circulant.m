function C = ts_circulant(acf, n)
%TS_CIRCULANT  Transform of the circulant of order n that holds toeplitz(acf) as its leading block.
%   C = TS_CIRCULANT(ACF, N), ACF an N0-by-k array of first columns: column j
%   of C is fft([a; 0 .. 0; a(N0:-1:2)]), so that TS_TOEPLITZ_TIMES gives
%   toeplitz(a)*u in O(n log n).
N0 = size(acf, 1);
c = [acf; zeros(n - 2 * N0 + 1, size(acf, 2)); acf(N0:-1:2, :)];
C = fft(c, n, 1);
end
