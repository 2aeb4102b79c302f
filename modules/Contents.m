% mexschur: log-determinants, traces and solves of structured symmetric matrices from their generators
% Version 1.0
%
% Every function takes the generator G of a symmetric matrix T,
% T - F*T*F' = G*J*G' (J = +1 on the first floor(n/2) columns of G, -1 on the
% others; F the lower shift cut at the block starts), and runs the
% generalized Schur algorithm on G without forming T. A _proper variant
% brings G to proper form at every step: the same results to rounding.
%
%   gen_terms          - ln|det A|, -tr(A\B), -tr(inv(A)), -A\b, -B*(A\b) and three quadratic forms
%   gen_terms_proper   - gen_terms with the generator in proper form at every step
%   gen_curv           - -trace(T21/T11) and -T21*(T11\v) of a three-block matrix
%   gen_curv_proper    - gen_curv with the generator in proper form at every step
%   gen_curv_alt       - gen_curv reading the generator down to row N-m0+1 (as gen_terms)
%   gen_quad           - -trace(inv(C)) and -C\y, C the Schur complement of T11
%   gen_quad_proper    - gen_quad with the generator in proper form at every step
%   gen_cross          - -trace(H'/C)/z, -H'*(C\y)/z and -trace(inv(C)) of a four-block matrix
%   gen_cross_proper   - gen_cross with the generator in proper form at every step
%   gen_fastterms      - ln|det A|, -v'*(A\v), -trace(inv(A)), v'*inv(A)^2*v and -A\v of the half block A
%   gen_predict        - conditional variance drops and means of rows K+1..N-1 given rows 1..K
%   gen_predict_proper - gen_predict with the generator in proper form at every step
%
% Covariance helpers: each function's inputs from autocovariances, never forming T
%   gen_fastterms_inputs - gen_fastterms on [A, I; I, 0], A = toeplitz(acf)
%   gen_terms_inputs     - gen_terms(_proper) on [A, B', I; B, 0, 0; I, 0, 0], A and B Toeplitz
%   gen_curv_inputs      - gen_curv(_proper), gen_curv_alt on the same layout
%   gen_quad_inputs      - gen_quad(_proper) on two windows of a stationary series
%   gen_cross_inputs     - gen_cross(_proper) on three windows of a stationary series
%   gen_predict_inputs   - gen_predict(_proper): forecasts of h values after the observed ones
%   gen_from_blocks      - generator from Toeplitz, identity, zero and low-rank blocks, exact
%
% Helper
%   gen_from_matrix    - generator of a dense symmetric matrix, in the form the functions take
%
% Likelihood (stationary Gaussian series, Sigma = toeplitz(acf); never formed)
%   ts_model           - one covariance and its derivatives: log det, score traces, computed once
%   ts_loglik          - exact log-likelihood of series (columns) and its gradient, with a mean model
%   ts_fisher          - expected Fisher information, tr(P*S_i*P*S_j)/2 + dmu_i'*P*dmu_j
%   ts_hessian         - observed Hessian of the log-likelihood (second derivatives of acf and mean)
%   ts_forecast        - forecasts of the next h values and their error variances
%   ts_solve           - inv(Sigma)*b in O(N log N) (Gohberg-Semencul form, refined)
%   ts_model_mex       - the C++ model under the ts_* functions (called by them, not directly)
%   ts_gaps            - a series with gaps (NaN): log-likelihood, gradient, Fisher, interpolations
%   ts_joint           - d series jointly from their lags (d x d x N): log-likelihood, gradient, Fisher
%   ts_joint_forecast  - d series jointly: forecasts h steps ahead and their error covariances
%   ts_gaps_mex        - the C++ under ts_gaps (called by it, not directly)
%   ts_joint_mex       - the C++ under ts_joint and ts_joint_forecast (called by them, not directly)
%
% Covariance families (white, ar1, arma(p,q), fgn, arfima(p,q), matern, sqexp, powexp, sums, nugget)
%   ts_acf             - autocovariance of a named family, with exact first and second derivatives
%   ts_simulate        - exact draws of stationary series (circulant embedding, seeded)
%   ts_fit             - maximum-likelihood fit with a GLS mean, scale profiled out, standard errors
%   ts_fit_summary     - the table of a fit: estimates, standard errors, AIC, BIC, status
%   ts_fit_forecast    - forecasts of a fit with prediction intervals
%   ts_fit_diagnostics - standardized innovations of a fit and a Ljung-Box test
%   ts_fit_plot        - PNG figure of a fit: series, forecast, sample against fitted autocovariance
%   ts_family_mex      - the C++ under the family functions (called by them, not directly)
%
% Symmetric Toeplitz matrices given by their first column (no generator)
%   toeplitz_terms     - gen_fastterms' results for toeplitz(a), O(m log^2 m), with an accuracy record
%   toeplitz_score     - gen_terms' results (score terms) for toeplitz(a) and toeplitz(c), O(m log^2 m)
%   toeplitz_loglik    - ln det and quadratic form of toeplitz(a) for a Gaussian log-likelihood, O(m log^2 m)
