function [P, Q] = pair_columns(W, at)
%PAIR_COLUMNS  The two generator columns of each pair e*w' + w*e', exactly.
%   Column k of W is the vector w_k of the pair e_k*w_k' + w_k*e_k', e_k the
%   unit vector of row AT(k) (the start row the pair belongs to). Returns
%
%       P(:, k) = s_k*e_k + w_k/(2*s_k),   Q(:, k) = s_k*e_k - w_k/(2*s_k)
%
%   with P(:, k)*P(:, k)' - Q(:, k)*Q(:, k)' = e_k*w_k' + w_k*e_k', s_k a
%   power of two near sqrt(abs(w_k(AT(k)))/2), or near sqrt(max(abs(w_k))/2)
%   when that entry is 0. Dividing by a power of two rounds nothing, so only
%   the entries s_k +- w_k(AT(k))/(2*s_k) are rounded (with that s_k their
%   error is of the order of eps*abs(w_k(AT(k)))).
[N, k] = size(W);
at = at(:)' + N * (0:k-1);
scale = abs(W(at));
none = scale == 0;
if any(none)
  scale(none) = max(abs(W(:, none)), [], 1);
end
s = 2 .^ round(log2(scale / 2) / 2);
P = W;
for l = 1:k
  P(:, l) = W(:, l) / (2 * s(l));
end
Q = -P;
P(at) = s + P(at);
Q(at) = s + Q(at);
end
