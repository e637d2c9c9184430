function [flags, found] = find_engine_headers(places)
% FIND_ENGINE_HEADERS  Where the header libraries the engine tavik_walk needs are.
%
%   [flags, found] = find_engine_headers() gives the compiler's -I flags for Eigen, Boost, Spectra
%   and Random123 (none for a folder the compiler searches anyway, /usr/include) and found.eigen,
%   found.boost, found.spectra, found.random123: the folders holding Eigen/Core,
%   boost/numeric/odeint.hpp, Spectra/GenEigsSolver.h and Random123/philox.h. All four are
%   header-only: nothing of them is compiled or linked. It looks, in this order, in
%     EIGEN3_INCLUDE_DIR; BOOST_ROOT, BOOST_ROOT/include, BOOST_INCLUDEDIR; SPECTRA_INCLUDE_DIR;
%     RANDOM123_INCLUDE_DIR                                                  (set by the user)
%     conda       $CONDA_PREFIX/include, $CONDA_PREFIX/Library/include (Windows)
%     vcpkg       $VCPKG_ROOT/installed/<triplet>/include
%     Homebrew    /opt/homebrew/include (Apple silicon), /usr/local/include (Intel)
%     MacPorts    /opt/local/include
%     Debian, Ubuntu, Fedora   /usr/include, /usr/local/include
%     Windows     C:\local\boost_*, C:\boost_*, C:\Program Files\boost\boost_*, C:\eigen*,
%                 C:\local\eigen*, C:\Program Files\Eigen3\include, C:\local\spectra*\include,
%                 C:\local\random123*\include
%   and in each folder also in its eigen3/ subfolder, where most systems keep Eigen. A variable
%   that is set must point to the headers: it is an error if it does not. When a library is
%   found nowhere, the error names what to install on each system and the variable to set.
%
%   find_engine_headers(places) searches struct('eigen', {dirs}, 'boost', {dirs}, 'spectra',
%   {dirs}, 'random123', {dirs}) in place of the system folders above (the variables still
%   first; a library the struct leaves out is looked for in the system folders), e.g. to check a
%   search.

% SPDX-License-Identifier: BSD-3-Clause

  %          name         what the error calls it   the file that shows it     variables
  libraries = {
    'eigen',     'Eigen 3',    fullfile('Eigen', 'Core'),                 {'EIGEN3_INCLUDE_DIR', {''}}
    'boost',     'Boost',      fullfile('boost', 'numeric', 'odeint.hpp'), {'BOOST_ROOT', {'', 'include'}; 'BOOST_INCLUDEDIR', {''}}
    'spectra',   'Spectra',    fullfile('Spectra', 'GenEigsSolver.h'),    {'SPECTRA_INCLUDE_DIR', {''}}
    'random123', 'Random123',  fullfile('Random123', 'philox.h'),         {'RANDOM123_INCLUDE_DIR', {''}}
  };
  if nargin < 1
    places = struct();
  end
  missing = {};
  searched = {};
  for k = 1:size(libraries, 1)
    [name, title, file, variables] = libraries{k, :};
    dir_ = '';
    for v = 1:size(variables, 1)
      dir_ = from_variable(variables{v, 1}, variables{v, 2}, file);
      if ~isempty(dir_), break; end
    end
    if isempty(dir_)
      if isfield(places, name)
        dirs = places.(name);
      else
        dirs = system_places(name);
      end
      dirs = with_subfolder(dirs, 'eigen3');
      dir_ = first_holding(dirs, file);
      searched = [searched, dirs]; %#ok<AGROW>
    end
    found.(name) = dir_;
    if isempty(dir_)
      missing{end + 1} = sprintf('%s (%s)', title, strrep(file, '\', '/')); %#ok<AGROW>
    end
  end
  if ~isempty(missing)
    if numel(missing) > 1
      missing_text = [strjoin(missing(1:end - 1), ', ') ' and ' missing{end}];
    else
      missing_text = missing{1};
    end
    error(['find_engine_headers: the engine tavik_walk needs the headers of %s, found in none of\n' ...
           '  %s\n' ...
           'Install them (all four are header-only: nothing to build):\n' ...
           '  Debian, Ubuntu   sudo apt-get install libeigen3-dev libboost-dev libspectra-dev librandom123-dev\n' ...
           '  Fedora           sudo dnf install eigen3-devel boost-devel spectra-devel, and Random123 as below\n' ...
           '  macOS            brew install eigen boost spectra, and Random123 as below\n' ...
           '  conda            conda install -c conda-forge eigen boost-cpp spectra-cpp, and Random123 as below\n' ...
           '  Windows          vcpkg install eigen3 boost-numeric-odeint, or unpack the Eigen, Boost,\n' ...
           '                   Spectra and Random123 archives, e.g. to C:\\local\n' ...
           '  Random123        where no package has it: unpack its release archive (its include/ folder\n' ...
           '                   holds Random123/) and set RANDOM123_INCLUDE_DIR to that include/ folder\n' ...
           'or point to them before building:\n' ...
           '  setenv(''EIGEN3_INCLUDE_DIR'', ''<the folder holding Eigen/Core>'')\n' ...
           '  setenv(''BOOST_ROOT'', ''<the folder holding boost/>'')\n' ...
           '  setenv(''SPECTRA_INCLUDE_DIR'', ''<the folder holding Spectra/>'')\n' ...
           '  setenv(''RANDOM123_INCLUDE_DIR'', ''<the folder holding Random123/>'')'], ...
          missing_text, strjoin(unique(searched, 'stable'), ', '));
  end
  flags = {};
  for dir_ = unique(cellfun(@(n) found.(n), libraries(:, 1)', 'UniformOutput', false), 'stable')
    if ~any(strcmp(dir_{1}, {'/usr/include', '/usr/local/include'}))
      flags{end + 1} = ['-I' dir_{1}]; %#ok<AGROW>
    end
  end
end

function dir_ = from_variable(name, subfolders, file)
  % the folder a variable names (or a subfolder of it) holding file; '' when it is unset
  dir_ = '';
  value = getenv(name);
  if isempty(value), return; end
  dir_ = first_holding(cellfun(@(s) fullfile(value, s), subfolders, 'UniformOutput', false), file);
  if isempty(dir_)
    error('find_engine_headers: %s is ''%s'', which holds no %s', name, value, file);
  end
  dir_ = regexprep(dir_, '[\\/]+$', '');
end

function dir_ = first_holding(dirs, file)
  dir_ = '';
  for k = 1:numel(dirs)
    if ~isempty(dirs{k}) && exist(fullfile(dirs{k}, file), 'file')
      dir_ = dirs{k};
      return;
    end
  end
end

function out = with_subfolder(dirs, sub)
  % each folder, then its subfolder sub
  out = {};
  for k = 1:numel(dirs)
    out = [out, dirs(k), {fullfile(dirs{k}, sub)}]; %#ok<AGROW>
  end
end

function dirs = system_places(library)
  dirs = {};
  conda = getenv('CONDA_PREFIX');
  if ~isempty(conda)
    dirs = [dirs, {fullfile(conda, 'include'), fullfile(conda, 'Library', 'include')}];
  end
  vcpkg = getenv('VCPKG_ROOT');
  if ~isempty(vcpkg)
    triplets = dir(fullfile(vcpkg, 'installed'));
    triplets = triplets([triplets.isdir] & ~ismember({triplets.name}, {'.', '..', 'vcpkg'}));
    dirs = [dirs, cellfun(@(t) fullfile(vcpkg, 'installed', t, 'include'), {triplets.name}, ...
                          'UniformOutput', false)];
  end
  dirs = [dirs, {'/opt/homebrew/include', '/usr/local/include', '/opt/local/include', '/usr/include'}];
  if ispc()
    switch library
      case 'eigen'
        dirs = [dirs, matching('C:\local\eigen*'), matching('C:\eigen*'), ...
                {'C:\Program Files\Eigen3\include'}];
      case 'boost'
        dirs = [dirs, matching('C:\local\boost_*'), matching('C:\boost_*'), ...
                matching('C:\Program Files\boost\boost_*')];
      otherwise  % an unpacked release keeps its headers in include/
        dirs = [dirs, cellfun(@(d) fullfile(d, 'include'), matching(['C:\local\' library '*']), ...
                              'UniformOutput', false)];
    end
  end
end

function dirs = matching(pattern)
  % the folders a pattern matches, newest version (last by name) first
  listing = dir(pattern);
  listing = listing([listing.isdir]);
  dirs = fliplr(cellfun(@(n) fullfile(fileparts(pattern), n), sort({listing.name}), 'UniformOutput', false));
end
