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
% Helper
%   gen_from_matrix    - generator of a dense symmetric matrix, in the form the functions take
%
% Symmetric Toeplitz matrices given by their first column (no generator)
%   toeplitz_terms     - gen_fastterms' results for toeplitz(a), O(m log^2 m), with an accuracy record
%   toeplitz_score     - gen_terms' results (score terms) for toeplitz(a) and toeplitz(c), O(m log^2 m)
