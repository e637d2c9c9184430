function cases = test_readme_examples()
% The README's examples, copied from README.md and run exactly as printed: the walking loops with
% the plug-ins alone walk, heel strike by heel strike, and the parallel loop finds the gaits.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'README lists the three examples', @examples_present
    'planar loop: heel strikes with the swing foot ahead, settling on the gait, no energy gained', @planar_loop
    'spatial loop: heel strikes of the mirrored walker, no energy gained, w given back', @spatial_loop
    'spatial loop at RelTol 1e-11: a roll-over reported as event 1 is not taken for a heel strike', @spatial_loop_tight
    'parallel loop: the gait at each slope, the model passed by name', @parallel_loop
  };
end

function examples_present()
  names = fieldnames(readme_examples());
  assert(isequal(sort(names), sort({'planar_walking_loop'; 'spatial_walking_loop'; 'parallel_loop'})), ...
         'examples found: %s', strjoin(names', ', '));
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

% The fenced blocks of README.md whose first line is "% example: NAME", by name.
function examples = readme_examples()
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  lines = strsplit(fileread(fullfile(root, 'README.md')), "\n");
  examples = struct();
  k = 1;
  while k < numel(lines)
    if strncmp(lines{k}, '```matlab', 9) && strncmp(lines{k + 1}, '% example: ', 11)
      name = strrep(strtrim(lines{k + 1}(12:end)), ' ', '_');
      last = k + 1;
      while ~strncmp(lines{last + 1}, '```', 3)
        last = last + 1;
      end
      examples.(name) = strjoin(lines(k + 1:last), "\n");
      k = last;
    end
    k = k + 1;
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
