function built = build_mex(outdir, names)
%BUILD_MEX  Compile the gen_* functions from their sources with this host's mex command.
%   BUILD_MEX compiles every module of the source tree (one per folder
%   modules/<name>; ts_model_mex, the C++ model under the likelihood
%   functions of likelihood/, with the sources of stationary/) with the mex
%   command of the running host, GNU Octave (mkoctfile --mex) or MATLAB
%   (mex), into the folder dist/octave (Octave) or dist/<arch> (MATLAB,
%   arch = computer('arch')) of the source tree, and copies the help files,
%   Contents.m and gen_from_matrix.m beside them. Add that folder to the
%   path to use the functions; help gen_terms then works.
%
%   BUILD_MEX(OUTDIR) compiles into OUTDIR (created if missing).
%   BUILD_MEX(OUTDIR, NAMES) compiles only the modules in the cell array NAMES.
%   BUILT = BUILD_MEX(...) returns the full paths of the compiled files.
%
%   The gateway frame and the Schur step primitives are compiled once, in a
%   temporary folder, and linked into every module with the module's own
%   sources; everything as C++17 without exceptions or RTTI, against the
%   host's own mex.h (MEXSCHUR_REAL_HOST), with unwind tables (the host's
%   error call may unwind through the gateway) and without contraction of
%   a*b+c into fused multiply-adds (every product is rounded). Every module
%   thus links all the primitives, log and sqrt included; the CMake build of
%   the source tree links each module with only what it uses.
%
%   Example:
%     build_mex(fullfile(tempdir, 'mexschur'));
%     addpath(fullfile(tempdir, 'mexschur'));
%     help gen_terms
%
%   See also MEX, MKOCTFILE.

root = fileparts(fileparts(mfilename('fullpath')));
is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if nargin < 1 || isempty(outdir)
  if is_octave
    outdir = fullfile(root, 'dist', 'octave');
  else
    outdir = fullfile(root, 'dist', computer('arch'));
  end
end
available = module_names(root);
if nargin < 2
  names = available;
end
if ischar(names)
  names = {names};
end
unknown = setdiff(names, available);
if ~isempty(unknown)
  error('build_mex: no module named %s in %s', unknown{1}, fullfile(root, 'modules'));
end
if ~exist(outdir, 'dir')
  [made, why] = mkdir(outdir);
  if ~made
    error('build_mex: cannot create %s: %s', outdir, why);
  end
end

shared = [list_sources(fullfile(root, 'gateway')), list_sources(fullfile(root, 'core'))];
% The superfast Toeplitz engine and its FFT backends are no part of the
% twelve modules (and its two FFT backends define the same functions).
% The Toeplitz functions' numerics (levinson_durbin, toeplitz_*) go with them.
toeplitz_core = '(fft|fft_\w+|superfast_\w+|levinson_durbin|toeplitz_\w+)\.cpp$';
shared = shared(cellfun(@(file) isempty(regexp(file, toeplitz_core, 'once')), shared));
flags = ['-std=c++17 -fno-exceptions -fno-rtti -fno-threadsafe-statics ', ...
         '-fno-tree-loop-distribute-patterns -ffp-contract=off -fvisibility=hidden ', ...
         '-funwind-tables -fasynchronous-unwind-tables'];
defines = {'-DMEXSCHUR_REAL_HOST', ['-I', root]};
objdir = tempname();
mkdir(objdir);
cleanup = onCleanup(@() remove_folder(objdir));
if is_octave
  % mkoctfile takes compiler flags from the environment only, and its
  % -outdir does not work: -o and -output name the files.
  saved = getenv('CXXFLAGS');
  restore = onCleanup(@() setenv('CXXFLAGS', saved));
  setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')), ' ', flags]);
else
  if ispc
    compiler = {'COMPFLAGS=$COMPFLAGS /std:c++17 /GR- /fp:precise', ['CXXFLAGS=$CXXFLAGS ', flags]};
  else
    compiler = {['CXXFLAGS=$CXXFLAGS ', flags]};
  end
end

% The gateway frame and the step primitives once, for every module.
objects = cell(size(shared));
for k = 1:numel(shared)
  [~, base] = fileparts(shared{k});
  fprintf('build_mex: %s\n', shared{k}(numel(root)+2:end));
  if is_octave
    objects{k} = fullfile(objdir, [base, '.o']);
    [output, status] = mkoctfile('-c', defines{:}, shared{k}, '-o', objects{k});
    if status ~= 0
      error('build_mex: %s did not compile:\n%s', shared{k}, output);
    end
  else
    mex('-c', defines{:}, '-outdir', objdir, compiler{:}, shared{k});
    found = dir(fullfile(objdir, [base, '.o*']));
    objects{k} = fullfile(objdir, found(1).name);
  end
end

built = cell(1, numel(names));
for k = 1:numel(names)
  name = names{k};
  sources = list_sources(fullfile(root, 'modules', name));
  target = fullfile(outdir, name);
  fprintf('build_mex: %s\n', name);
  % The Toeplitz functions: their numerics, the superfast engine and an FFT
  % (FFTW from libfftw3-dev; on Windows the radix-4 one of core/).
  libraries = {};
  if strncmp(name, 'toeplitz_', 9) || any(strcmp(name, {'ts_model_mex', 'ts_family_mex'}))
    core = @(files) cellfun(@(f) fullfile(root, 'core', f), files, 'UniformOutput', false);
    sources = [sources, core({'levinson_durbin.cpp', 'toeplitz_inverse.cpp', 'toeplitz_path.cpp', ...
                              'superfast_schur.cpp', 'fft.cpp'})];
    if any(strcmp(name, {'ts_model_mex', 'ts_family_mex'}))
      % The stationary model (and the covariance families) above them.
      sources = [sources, list_sources(fullfile(root, 'stationary'))];
    end
    if ispc
      sources = [sources, core({'fft_radix2.cpp'})];
      libraries = {'-DMEXSCHUR_FFT_RADIX2'};
    else
      sources = [sources, core({'fft_fftw.cpp'})];
      libraries = {'-lfftw3'};
    end
  end
  if is_octave
    [output, status] = mkoctfile('--mex', defines{:}, '-output', target, sources{:}, objects{:}, ...
                                 libraries{:});
    if status ~= 0
      error('build_mex: %s did not compile:\n%s', name, output);
    end
    built{k} = [target, '.mex'];
  else
    mex(defines{:}, '-outdir', outdir, '-output', name, compiler{:}, sources{:}, objects{:}, ...
        libraries{:});
    built{k} = [target, '.', mexext];
  end
  copy_beside(fullfile(root, 'modules', name, [name, '.m']), outdir);
end
copy_beside(fullfile(root, 'modules', 'Contents.m'), outdir);
copy_beside(fullfile(root, 'octave', 'gen_from_matrix.m'), outdir);
end

function names = module_names(root)
% Every folder modules/<name> that holds the entry point mex_<name>.cpp.
entries = dir(fullfile(root, 'modules'));
names = {};
for k = 1:numel(entries)
  name = entries(k).name;
  if entries(k).isdir && exist(fullfile(root, 'modules', name, ['mex_', name, '.cpp']), 'file')
    names{end+1} = name; %#ok<AGROW>
  end
end
end

function files = list_sources(folder)
entries = dir(fullfile(folder, '*.cpp'));
files = cellfun(@(file) fullfile(folder, file), {entries.name}, 'UniformOutput', false);
end

function copy_beside(file, outdir)
if exist(file, 'file')
  [copied, why] = copyfile(file, outdir);
  if ~copied
    error('build_mex: cannot copy %s to %s: %s', file, outdir, why);
  end
end
end

function remove_folder(folder)
if exist(folder, 'dir')
  if exist('OCTAVE_VERSION', 'builtin')
    confirm_recursive_rmdir(false, 'local');
  end
  rmdir(folder, 's');
end
end
