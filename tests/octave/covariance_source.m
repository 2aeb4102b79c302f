function S = covariance_source (kind, order)
  ## S = covariance_source (KIND, ORDER): a symmetric positive definite test
  ## matrix of the given order, from one of the condition classes
  ##   "ar2-0.5", "ar2-0.9", "ar2-0.99"   Toeplitz covariance of an AR(2) series
  ##       whose characteristic roots have that modulus (at angles +-pi/3); the
  ##       closer to 1, the worse the condition (about 7, 2e2 and 1e4 for
  ##       orders 20 to 400)
  ##   "random-1e1", "random-1e4"         Q*diag(s)*Q' with Q random orthogonal
  ##       and s log-spaced from 1 down to 1/cond
  ## The AR(2) autocovariances are sums of the MA(infinity) weights,
  ## gamma(h) = sum_k psi_k*psi_(k+h), truncated where psi_k is below 1e-20.
  ## Random classes draw from randn; seed it first.
  if (strncmp (kind, "ar2-", 4))
    r = str2double (kind(5:end));
    phi = [2*r*cos(pi/3), -r^2];
    count = ceil (log (1e-20) / log (r)) + order;
    psi = zeros (count, 1);
    psi(1) = 1;
    psi(2) = phi(1);
    for k = 3:count
      psi(k) = phi(1) * psi(k-1) + phi(2) * psi(k-2);
    endfor
    gamma = zeros (order, 1);
    for h = 0:order-1
      gamma(h+1) = psi(1:count-h)' * psi(1+h:count);
    endfor
    S = toeplitz (gamma);
  elseif (strncmp (kind, "random-", 7))
    condition = str2double (kind(8:end));
    [Q, ~] = qr (randn (order));
    s = logspace (0, -log10 (condition), order);
    S = Q * diag (s) * Q';
    S = (S + S') / 2;
  else
    error ("covariance_source: unknown kind '%s'", kind);
  endif
endfunction
