function s = ts_split(V, n)
%TS_SPLIT  Columns of V, each split into a few large entries (its head) and the rest, for TS_SPLIT_PRODUCT.
%   S(k) has v = V(:, k), h = the indices of the head, the entries with
%   |v| > 2^-20*max(|v|) when there are at most 64 of them (else none),
%   tail = v without its head, and hat = fft(tail, n). An FFT product rounds
%   normwise, to eps times the norms of its inputs in every output; taking
%   the head out of the FFT and multiplying it directly (64 vector steps at
%   most) leaves that rounding relative to the small tail only. This is
%   what makes sparse or fast-decaying generators (x = inv(Sigma)*e_1 of a
%   near-unit-root AR(1) has two large entries, e_1 has one) as accurate as
%   direct convolution.
s = struct('v', {}, 'h', {}, 'tail', {}, 'hat', {});
for k = 1:size(V, 2)
  v = V(:, k);
  h = find(abs(v) > 2^-20 * max(abs(v)));
  if numel(h) > 64
    h = [];
  end
  tail = v;
  tail(h) = 0;
  s(k) = struct('v', v, 'h', h, 'tail', tail, 'hat', fft(tail, n));
end
end
