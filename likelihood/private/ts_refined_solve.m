function z = ts_refined_solve(M, b, steps)
%TS_REFINED_SOLVE  inv(Sigma)*b: the Gohberg-Semencul solve and STEPS steps of iterative refinement.
%   Each step adds the solve of the residual b - Sigma*z, whose Toeplitz
%   product is an FFT convolution (TS_TOEPLITZ_TIMES): O(N log N) per step;
%   it stops early once a step changes no column by more than its rounding.
z = ts_inverse_times(M, b);
for k = 1:steps
  dz = ts_inverse_times(M, b - ts_toeplitz_times(M.C, z));
  z = z + dz;
  if all(max(abs(dz), [], 1) <= eps * max(abs(z), [], 1))
    break       % converged in every column
  end
end
end
