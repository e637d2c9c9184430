function [flags, found] = find_engine_headers(places)
% FIND_ENGINE_HEADERS  Where the Eigen and Boost headers the engine tavik_walk needs are.
%
%   [flags, found] = find_engine_headers() gives the compiler's -I flags for them (none for a
%   folder the compiler searches anyway, /usr/include) and found.eigen, found.boost, the
%   folders holding Eigen/Core and boost/numeric/odeint.hpp. It looks, in this order, in
%     EIGEN3_INCLUDE_DIR; BOOST_ROOT, BOOST_ROOT/include, BOOST_INCLUDEDIR   (set by the user)
%     conda       $CONDA_PREFIX/include, $CONDA_PREFIX/Library/include (Windows)
%     vcpkg       $VCPKG_ROOT/installed/<triplet>/include
%     Homebrew    /opt/homebrew/include (Apple silicon), /usr/local/include (Intel)
%     MacPorts    /opt/local/include
%     Debian, Ubuntu, Fedora   /usr/include, /usr/local/include
%     Windows     C:\local\boost_*, C:\boost_*, C:\Program Files\boost\boost_*, C:\eigen*,
%                 C:\local\eigen*, C:\Program Files\Eigen3\include
%   and in each folder also in its eigen3/ subfolder, where most systems keep Eigen. A variable
%   that is set must point to the headers: it is an error if it does not. When either library
%   is found nowhere, the error names what to install on each system and the variable to set.
%
%   find_engine_headers(places) searches struct('eigen', {dirs}, 'boost', {dirs}) in place of
%   the system folders above (the variables still first), e.g. to check a search.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 1
    places = struct('eigen', {system_places()}, 'boost', {system_places()});
  end
  eigen_file = fullfile('Eigen', 'Core');
  boost_file = fullfile('boost', 'numeric', 'odeint.hpp');
  found.eigen = from_variable('EIGEN3_INCLUDE_DIR', {''}, eigen_file);
  found.boost = from_variable('BOOST_ROOT', {'', 'include'}, boost_file);
  if isempty(found.boost)
    found.boost = from_variable('BOOST_INCLUDEDIR', {''}, boost_file);
  end
  if isempty(found.eigen)
    found.eigen = first_holding(with_subfolder(places.eigen, 'eigen3'), eigen_file);
  end
  if isempty(found.boost)
    found.boost = first_holding(places.boost, boost_file);
  end
  missing = {};
  if isempty(found.eigen), missing{end + 1} = 'Eigen 3 (Eigen/Core)'; end
  if isempty(found.boost), missing{end + 1} = 'Boost (boost/numeric/odeint.hpp)'; end
  if ~isempty(missing)
    error(['find_engine_headers: the engine tavik_walk needs the headers of %s, found in none of\n' ...
           '  %s\n' ...
           'Install them:\n' ...
           '  Debian, Ubuntu   sudo apt-get install libeigen3-dev libboost-dev\n' ...
           '  Fedora           sudo dnf install eigen3-devel boost-devel\n' ...
           '  macOS            brew install eigen boost   (or: sudo port install eigen3 boost)\n' ...
           '  conda            conda install -c conda-forge eigen boost-cpp\n' ...
           '  Windows          vcpkg install eigen3 boost-numeric-odeint, or unpack the Eigen and\n' ...
           '                   Boost archives (header-only: nothing to build), e.g. to C:\\local\n' ...
           'or point to them before building:\n' ...
           '  setenv(''EIGEN3_INCLUDE_DIR'', ''<the folder holding Eigen/Core>'')\n' ...
           '  setenv(''BOOST_ROOT'', ''<the folder holding boost/>'')'], ...
          strjoin(missing, ' and '), strjoin(unique([with_subfolder(places.eigen, 'eigen3'), places.boost], 'stable'), ', '));
  end
  flags = {};
  for dir_ = unique({found.eigen, found.boost}, 'stable')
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

function dirs = system_places()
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
    dirs = [dirs, matching('C:\local\boost_*'), matching('C:\boost_*'), ...
            matching('C:\Program Files\boost\boost_*'), matching('C:\local\eigen*'), ...
            matching('C:\eigen*'), {'C:\Program Files\Eigen3\include'}];
  end
end

function dirs = matching(pattern)
  % the folders a pattern matches, newest version (last by name) first
  listing = dir(pattern);
  listing = listing([listing.isdir]);
  dirs = fliplr(cellfun(@(n) fullfile(fileparts(pattern), n), sort({listing.name}), 'UniformOutput', false));
end
