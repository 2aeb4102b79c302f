function z = ts_split_product(a, b, N, kind)
%TS_SPLIT_PRODUCT  Linear convolution or correlation of two split vectors (TS_SPLIT), entries 0 .. N-1.
%   KIND 'conv': z(t) = sum_i a(i)*b(t-i);  'corr': z(e) = sum_t a(t)*b(t+e).
%   The tails meet in one FFT product; each head multiplies the other vector
%   directly (a's head all of b, b's head a's tail), O(N) per head entry.
if strcmp(kind, 'conv')
  z = real(ifft(a.hat .* b.hat));
  z = z(1:N);
  for i = a.h'
    z(i:N) = z(i:N) + a.v(i) * b.v(1:N-i+1);
  end
  for j = b.h'
    z(j:N) = z(j:N) + b.v(j) * a.tail(1:N-j+1);
  end
else
  z = real(ifft(conj(a.hat) .* b.hat));
  z = z(1:N);
  for i = a.h'
    z(1:N-i+1) = z(1:N-i+1) + a.v(i) * b.v(i:N);
  end
  for j = b.h'
    z(1:j) = z(1:j) + b.v(j) * a.tail(j:-1:1);
  end
end
end
