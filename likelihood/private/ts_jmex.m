function varargout = ts_jmex(caller, varargin)
%TS_JMEX  TS_JOINT_MEX(VARARGIN{:}), its errors given in the name of CALLER.
try
  [varargout{1:max(nargout, 1)}] = ts_joint_mex(varargin{:});
catch err
  error('%s: %s', caller, regexprep(err.message, '^(error: )?ts_joint_mex: ', ''));
end
end
