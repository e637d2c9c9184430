function cases = test_readme_examples()
% The examples of the README and of the guides in docs/, copied from the pages and run exactly
% as printed: the walking loops with the plug-ins alone walk, heel strike by heel strike, the
% parallel loop finds the gaits, and every other example runs without an error.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'the guides hold the three walking examples', @examples_present
    'every MATLAB block of the README and the guides is run here, or is a fragment named below', @every_block_run
    'planar loop: heel strikes with the swing foot ahead, settling on the gait, no energy gained', @planar_loop
    'spatial loop: heel strikes of the mirrored walker, no energy gained, w given back', @spatial_loop
    'spatial loop at RelTol 1e-11: a roll-over reported as event 1 is not taken for a heel strike', @spatial_loop_tight
    'parallel loop: the gait at each slope, the model passed by name', @parallel_loop
  };
  % every other example: it runs from the repository root as printed
  for name = setdiff(fieldnames(readme_examples()), checked_examples())'
    cases(end + 1, :) = {sprintf('example "%s" runs as printed', strrep(name{1}, '_', ' ')), ...
                         @() run_example(name{1})};
  end
end

% The examples whose results the cases above check one by one.
function names = checked_examples()
  names = {'planar_walking_loop'; 'spatial_walking_loop'; 'parallel_loop'};
end

% The blocks that are not run, by page and first line: what each lacks to run as printed.
function blocks = fragments()
  blocks = {
    'batches.md',       'function h = guard_at(q)',      'a function file, not a script'
    'cluster-guide.md', 'addpath(''toolbox''); tavik_path;', 'machines reached by ssh (tests/cluster)'
    'cluster-guide.md', 'opts = cluster_options(''Transport'', ''slurm''', 'a Slurm cluster (tests/cluster)'
    'cluster-slurm.md', 'addpath(''toolbox''); tavik_path;', 'a Slurm cluster (tests/cluster)'
    'install.md',       'pkg install build/dist/',       'installs the package (tests/package)'
    'install.md',       'build_plugins',                 'rebuilds the plug-ins (test_build_script)'
    'pictures.md',      'fig = plot_basin(map,',         'a basin map made before'
    'pictures.md',      'plot_basin(map, ''basin.pdf'', ''Size''', 'a basin map and a sweep made before'
    'plugins.md',       'global invalidResults',         'a walk of your own in the middle'
    'plugins.md',       'global w',                      'a state at heel strike made before'
  };
end

function every_block_run()
  unrun = {};
  for block = matlab_blocks()'
    if strncmp(block{2}, '% example: ', 11)
      continue;
    end
    known = strcmp(fragments()(:, 1), block{1}) & ...
            cellfun(@(start) strncmp(block{2}, start, numel(start)), fragments()(:, 2));
    if ~any(known)
      unrun{end + 1} = sprintf('%s: %s', block{1}, block{2});
    end
  end
  assert(isempty(unrun), ['blocks neither marked "%% example: NAME" (run here) nor named as ' ...
                          'fragments: %s'], strjoin(unrun, '; '));
end

function examples_present()
  names = fieldnames(readme_examples());
  assert(all(ismember(checked_examples(), names)), 'examples found: %s', strjoin(names', ', '));
end

function planar_loop()
  ex = run_example('planar_walking_loop');
  walker = planar_walker();
  assert(isequal(ex.globals, walker.params), 'the example is not the default planar walker');
  assert(size(ex.strikes, 1) >= 5, 'only %d heel strikes', size(ex.strikes, 1));
  assert(~isempty(strfind(ex.printed, sprintf('step %d:', size(ex.strikes, 1)))));
  check_strikes(ex, walker, @tavik2);
  % the steps settle at the period-one gait
  assert(abs(ex.strikes(end, 1) - 0.7343) < 1e-3, 'last period %.4f s', ex.strikes(end, 1));
end

function spatial_loop()
  ex = run_example('spatial_walking_loop');
  walker = spatial_walker('w', 0.02);
  assert(isequal(ex.globals, walker.params), 'the example is not the spatial walker with w = 0.02');
  assert(size(ex.strikes, 1) >= 3, 'only %d heel strikes', size(ex.strikes, 1));
  check_strikes(ex, walker, @tavik3);
end

function spatial_loop_tight()
  % at this tolerance the roll-over and the mid-swing scuff fall in one solver step of the
  % fourth swing, and ode45 reports the scuff's index
  ex = run_example('spatial_walking_loop', {'''RelTol'', 1e-9, ''AbsTol'', 1e-10', ...
                                            '''RelTol'', 1e-11, ''AbsTol'', 1e-12'});
  assert(size(ex.strikes, 1) >= 3, 'only %d heel strikes', size(ex.strikes, 1));
  check_strikes(ex, spatial_walker('w', 0.02), @tavik3);
end

function parallel_loop()
  ex = run_example('parallel_loop');
  % the gait's period grows with the slope, 0.7343 s at 3 degrees
  assert(numel(ex.vars.periods) == 3 && all(diff(ex.vars.periods) > 0));
  assert(abs(ex.vars.periods(2) - 0.7343) < 1e-3, 'period at 3 deg: %.4f s', ex.vars.periods(2));
end

% Each heel strike of the example: the guard at zero with the swing foot ahead, kinetic energy
% lost in the impact, and the next strike reached from this one's impact by the next step's
% walker (for the spatial walker the mirrored one: this checks that w was negated).
function check_strikes(ex, walker, model)
  n = size(ex.strikes, 1);
  opts = odeset('RelTol', 1e-10, 'AbsTol', 1e-11);
  for j = 1:n
    this = walker;
    if strcmp(walker.kind, 'spatial')
      this.params.w = walker.params.w * (-1)^(j - 1);
    end
    next = this;
    if strcmp(walker.kind, 'spatial')
      next.params.w = -this.params.w;
    end
    qminus = ex.strikes(j, 2:end)';
    assert(abs(walker_guard(this, qminus)) < 1e-4, 'strike %d: guard %g', j, walker_guard(this, qminus));
    assert(swing_foot_ahead(this, qminus) > 0.1, 'strike %d: swing foot not ahead', j);
    restore = walker_use_globals(this);
    qplus = model(qminus, 'i');
    clear restore
    assert(walker_energy(next, qplus) < walker_energy(this, qminus), 'strike %d: energy gained', j);
    if j < n
      % the example's contact is a straight-line estimate between solver steps, off by ~1e-4
      gap = follow(model, next, qplus, ex.strikes(j + 1, :), opts);
      assert(gap < 2e-3, 'strike %d does not follow from strike %d (by %g)', j + 1, j, gap);
      if strcmp(walker.kind, 'spatial')
        % with the hip width left unchanged the step would end elsewhere
        assert(follow(model, this, qplus, ex.strikes(j + 1, :), opts) > 2e-2, ...
               'strike %d: the check cannot tell w from -w', j + 1);
      end
    end
  end
  % the global w is given back its value
  if strcmp(walker.kind, 'spatial')
    assert(ex.globals.w == walker.params.w, 'w left at %g', ex.globals.w);
  end
end

% How far the state after the time of the next strike, integrated from qplus by walker, is from
% the state the example recorded there.
function gap = follow(model, walker, qplus, strike, opts)
  restore = walker_use_globals(walker); %#ok<NASGU>
  [~, y] = ode45(model, [0, strike(1)], qplus, opts);
  gap = max(abs(y(end, :) - strike(2:end)));
end

% ------------------------------------------------------------------------ the README's examples

% The fenced blocks of README.md and docs/*.md whose first line is "% example: NAME", by name
% (a name names one example in all the pages).
function examples = readme_examples()
  examples = struct();
  for block = matlab_blocks()'
    if strncmp(block{2}, '% example: ', 11)
      name = regexprep(strtrim(block{2}(12:end)), '\W', '_');
      assert(~isfield(examples, name), 'two examples are named "%s" (%s)', name, block{1});
      examples.(name) = block{3};
    end
  end
end

% Every ```matlab block of README.md and docs/*.md: one row {page, first line, text}.
function blocks = matlab_blocks()
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  pages = [{'README.md'}, strcat('docs/', {dir(fullfile(root, 'docs', '*.md')).name})];
  blocks = cell(0, 3);
  for page = pages
    lines = strsplit(fileread(fullfile(root, page{1})), "\n");
    k = 1;
    while k < numel(lines)
      if strncmp(lines{k}, '```matlab', 9)
        last = k + 1;
        while ~strncmp(lines{last + 1}, '```', 3)
          last = last + 1;
        end
        blocks(end + 1, :) = {regexprep(page{1}, '^docs/', ''), lines{k + 1}, ...
                              strjoin(lines(k + 1:last), "\n")};
        k = last + 1;
      end
      k = k + 1;
    end
  end
end

% Runs one example as a script from the repository root and returns what it printed, its
% variables and the globals it left; Octave's warning settings are put back afterwards.
% edit = {old, new}: the example with one text replaced (it must occur).
function ex = run_example(example_name, edit)
  examples = readme_examples();
  if nargin > 1
    assert(~isempty(strfind(examples.(example_name), edit{1})), 'the example has no %s', edit{1});
    examples.(example_name) = strrep(examples.(example_name), edit{1}, edit{2});
  end
  example_folder = tempname();
  mkdir(example_folder);
  script_name = ['readme_' example_name];
  fid = fopen(fullfile(example_folder, [script_name '.m']), 'w');
  fprintf(fid, '%s\n', examples.(example_name));
  fclose(fid);
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  here = pwd();
  warnings = warning();
  addpath(example_folder);
  cd(root);
  unwind = onCleanup(@() leave(here, example_folder, warnings));
  ex.printed = evalc(script_name);
  ex.vars = struct();
  for name = who()'
    if ~any(strcmp(name{1}, {'ex', 'examples', 'example_folder', 'script_name', 'fid', ...
                              'root', 'here', 'warnings', 'unwind', 'example_name', 'name', ...
                              'edit'}))
      ex.vars.(name{1}) = eval(name{1});
    end
  end
  ex.globals = struct();
  for name = sort(who('global'))'
    eval(sprintf('global %s; ex.globals.%s = %s;', name{1}, name{1}, name{1}));
  end
  if isfield(ex.vars, 'strikes')
    ex.strikes = ex.vars.strikes;
  end
  ex.globals = orderfields_like(ex.globals);
end

function s = orderfields_like(s)
  % the walker records list the parameters in the model's order
  orders = {{'M', 'Mp', 'g', 'L', 'alpha', 'slope', 'c'}, {'M', 'Mp', 'g', 'l', 'slope', 'w'}};
  for k = 1:numel(orders)
    if isempty(setxor(fieldnames(s), orders{k}))
      s = orderfields(s, orders{k});
    end
  end
end

function leave(here, folder, warnings)
  cd(here);
  rmpath(folder);
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
  warning(warnings);
end
