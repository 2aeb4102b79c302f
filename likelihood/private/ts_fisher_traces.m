function T = ts_fisher_traces(M)
%TS_FISHER_TRACES  T(i,j) = tr(inv(Sigma)*S_i*inv(Sigma)*S_j) from the model's product generators.
%   Computed when asked for (TS_FISHER, TS_HESSIAN), not by TS_MODEL, so that a
%   log-likelihood and gradient alone do not pay for the p*(p+1)/2 pairs.
T = zeros(M.p);
direct = strcmp(M.convolution, 'direct');
generators = M.generators;
for i = 1:M.p
  if ~direct
    generators{i} = ts_split_generator(generators{i}, M.N, M.n);
  end
end
for i = 1:M.p
  for j = i:M.p
    T(i, j) = ts_trace_pair(generators{i}, generators{j}, M.N, direct);
    T(j, i) = T(i, j);
  end
end
end
