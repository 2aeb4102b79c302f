function e = ts_residuals (res)
% y - X*beta of a ts_fit result.
e = res.y;
if ~isempty (res.X)
  e = e - res.X * res.beta;
end
end
