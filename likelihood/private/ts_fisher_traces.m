function T = ts_fisher_traces(M)
%TS_FISHER_TRACES  T(i,j) = tr(inv(Sigma)*S_i*inv(Sigma)*S_j) from the model's product generators.
%   Computed when asked for (TS_FISHER, TS_HESSIAN), not by TS_MODEL, so that a
%   log-likelihood and gradient alone do not pay for the p*(p+1)/2 pairs.
T = zeros(M.p);
for i = 1:M.p
  for j = i:M.p
    T(i, j) = ts_trace_pair(M.generators{i}, M.generators{j}, M.N, strcmp(M.convolution, 'direct'));
    T(j, i) = T(i, j);
  end
end
end
