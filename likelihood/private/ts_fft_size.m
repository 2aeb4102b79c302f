function n = ts_fft_size(N)
%TS_FFT_SIZE  Transform length for products with Toeplitz and triangular Toeplitz matrices of order N.
%   The smallest power of two >= 2*N - 1 (and >= 2): linear convolutions of
%   two N-vectors fit without wrap-around.
n = max(2, 2 ^ nextpow2(2 * N - 1));
end
