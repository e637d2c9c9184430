function cases = test_data_only()
% What a caller or a batch passes is data: a model given as text is a function's name, a file
% name is read by no shell, a parameter's name is a variable name. Each carrier of code is
% refused or written as it is, and the command it plants never runs (its mark is never made).

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'a batch whose model is code, as a name/value pair or a text at any depth, is refused on the node', @batch_code
    'a model given as text that is not a function name is refused by every function that takes one', @model_names
    'animate_walk and save_figure write a file of exactly the name given, and run nothing', @file_names
    'a walker parameter whose name is not a variable name is refused before any global is set', @parameter_names
  };
end

function d = scratch_dir()
  d = tempname();
  mkdir(d);
end

function remove(d)
  confirm_recursive_rmdir(false, 'local');
  if exist(d, 'dir')
    rmdir(d, 's');
  end
end

function code = planted(mark)
  % text that str2func makes a function of, which leaves mark behind when it is called
  code = sprintf('@(varargin) system(''touch %s'')', mark);
end

function x = guess()
  x = [-0.27; 1.09; 0.38];
end

function batch_code()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  mark = fullfile(d, 'ran');
  code = planted(mark);
  % the folders a node takes for the library's (cluster_task_main)
  toolbox = fileparts(which('tavik_path'));
  plugins = fileparts(which('tavik2'));
  library = [{toolbox}, setdiff(tavik_path(), {plugins}, 'stable'), {plugins}];
  others = sprintf(', which is not a function of %s', strjoin(library, ' or '));
  % {what, the batch's calls, the start of what is found ('' nothing)}
  rows = {
    'the pair Model of grid_gait''s options', {{0.05, 2, guess(), 'Model', code}}, ...
      sprintf('the model ''%s'' in call 1, argument 5, the value of the pair Model%s', code, others)
    'a pair in another case, in a cell in a struct', {{1}, {struct('opts', {{'NewtonTol', 1e-9, 'model', 'sin'}})}}, ...
      sprintf('the model ''sin'' in call 2, argument 1, field opts, the value of the pair model%s', others)
    'a field model in lower case', {{struct('model', code)}}, ...
      sprintf('the model ''%s'' in call 1, argument 1, field model%s', code, others)
    'a text of code in cells and structs', {{1, {2, struct('a', {{'x', code}})}}}, ...
      sprintf('a text that Octave would turn into code (%s) in call 1, argument 2, field a', code)
    'code in the first row of a text of two (str2func reads that row)', {{{char(code, 'x')}}}, ...
      'a text that Octave would turn into code ('
    'data only: models by name, an @ inside a text, a name Model with no value after it', ...
      {{0.05, 2, guess(), 'Model', 'tavik2'}, {struct('Model', 'tavik2', 'host', 'me@node1'), ...
       {'model', 'grid_gait'}}, {{'x', 'Model'}, 'x'}}, ''
  };
  for k = 1:size(rows, 1)
    found = tavik_internal.cluster_batch_code(rows{k, 2}, library);
    want = rows{k, 3};
    if isempty(want)
      assert(isempty(found), '%s: refused as %s', rows{k, 1}, found);
    else
      assert(strncmp(found, want, numel(want)), '%s: found\n  <%s>\nnot\n  <%s...>', rows{k, 1}, ...
             found, want);
    end
  end
  % as a node runs it: the batch that ran the command before, with grid_gait's model as a pair
  store = tavik_internal.cluster_store(fullfile(d, 'r'), struct('fn', 'grid_gait', 'args', ...
                                       {rows{1, 2}}, 'per_task', 1));
  store.close();
  out = fullfile(d, 'out');
  mkdir(out);
  status = NaN;
  text = evalc('status = tavik_internal.cluster_task_main(store.batch_file, store.batch_sha, 1, out);');
  expect_equal(status, 4);
  assert(~isempty(strfind(text, 'the value of the pair Model')) && ...
         ~isempty(strfind(text, 'a batch carries data only, never code')), text);
  assert(~exist(mark, 'file'), 'the planted command ran');
end

function model_names()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  mark = fullfile(d, 'ran');
  code = planted(mark);
  deg = pi / 180;
  not_a_name = @(caller, model, example) sprintf(['%s: the model ''%s'' is not a function ', ...
                                                  'name (a model goes by name, as ''%s'')'], ...
                                                 caller, model, example);
  params = planar_walker().params;
  % {call, message}
  rows = {
    @() grid_gait(2.5 * deg, 2, guess(), 'Model', code),              not_a_name('grid_gait', code, 'tavik2')
    @() grid_gait(2.5 * deg, 2, guess(), struct('Model', code)),      not_a_name('grid_gait', code, 'tavik2')
    @() grid_gait(params, 2.5 * deg, 2, guess(), 'Model', 'tavik2;'), not_a_name('grid_gait', 'tavik2;', 'tavik2')
    @() sweep_slope(2.5 * deg, guess(), struct('Model', code)),       not_a_name('planar_walker', code, 'tavik2')
    @() planar_walker('model', code),                                 not_a_name('planar_walker', code, 'tavik2')
    @() spatial_walker('Model', code),                                not_a_name('spatial_walker', code, 'tavik3')
    @() cluster_grid({'n1'}, params, 2.5 * deg, 2, guess(), struct('Results', d), struct('Model', code)), ...
      not_a_name('cluster_grid', code, 'tavik2')
  };
  for k = 1:size(rows, 1)
    expect_error(rows{k, 1}, rows{k, 2});
  end
  assert(~exist(mark, 'file'), 'the planted command ran');
  % a model by name, a package function's name, and a handle given as a handle are all models
  by_name = grid_gait(2.5 * deg, 2, guess(), 'Model', 'tavik2');
  assert(by_name.converged, 'no gait by name');
  assert(isequal(grid_gait(2.5 * deg, 2, guess(), 'Model', @tavik2), by_name), 'a handle walks otherwise');
  w = planar_walker('Model', 'tavik_internal.say');
  assert(strcmp(func2str(w.model), 'tavik_internal.say'));
end

function file_names()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  % every name is written in d, where the planted commands would leave pwn behind; a name that
  % starts with - or # is an option or a frame to gifsicle unless it is read as a file
  here = pwd();
  back = onCleanup(@() cd(here));
  cd(d);
  hostile = {'a";touch pwn;".', 'b`touch pwn`.', 'c$(touch pwn).', '-o pwn.', '#0 pwn.'};
  planar = planar_walker();
  [steps, reason] = walk_steps(planar, planar.expand([-0.271028680498838; 1.092383589884313; ...
                               0.377373948908730]), 1, walk_options('KeepTrajectory', true));
  assert(strcmp(reason, 'completed'));
  written = {};
  for k = 1:numel(hostile)
    name = [hostile{k}, 'gif'];
    lastwarn('');
    animate_walk(planar, steps, name, 'Frames', 3, 'Size', [40, 30]);
    [~, id] = lastwarn();
    assert(~strcmp(id, 'tavik:gif'), '%s: gifsicle did not compress it: %s', name, lastwarn());
    info = imfinfo(name);
    assert(numel(info) == 3 && info(1).Width == 40, '%s: not the animation', name);
    written{end + 1} = name; %#ok<AGROW>
  end
  exts = {'png', 'pdf', 'svg', 'eps'};
  for k = 1:numel(hostile)
    name = [hostile{k}, exts{mod(k - 1, numel(exts)) + 1}];
    fig = hidden_figure(200, 150);
    plot(1:3);
    save_figure(fig, name);
    assert(exist(name, 'file') == 2, '%s not written', name);
    written{end + 1} = name; %#ok<AGROW>
  end
  % the EPS is titled by its own name, as when gnuplot wrote it there
  eps = written{~cellfun('isempty', regexp(written, '\.eps$', 'once'))};
  assert(~isempty(strfind(fileread(eps), ['%%Title: ', eps])), '%s is titled otherwise', eps);
  listed = dir(d);
  listed = setdiff({listed.name}, {'.', '..'});
  assert(isequal(sort(listed), sort(written)), 'in the folder: %s', strjoin(listed, ' | '));
end

function parameter_names()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  mark = fullfile(d, 'ran');
  w = planar_walker();
  bad = sprintf('x;system(''touch %s'');y', mark);
  w.params.(bad) = 1;   % after the real parameters: none of them may be set either
  for fn = {'walker_use_globals', 'walker_set_globals'}
    clear -global
    expect_error(@() feval(fn{1}, w), sprintf(['%s: the walker''s parameter ''%s'' is not a ', ...
                 'variable name: the model reads each parameter from the global of its name'], ...
                 fn{1}, bad));
    assert(isempty(who('global')), '%s set globals: %s', fn{1}, strjoin(who('global'), ' '));
  end
  w.params = rmfield(w.params, bad);
  w.params.end = 1;   % a keyword
  % the ode45 loop, which gives the model its parameters as globals
  expect_error(@() walk_step(w, w.expand(guess()), walk_options('Loop', 'ode45')), ...
               ['walker_use_globals: the walker''s parameter ''end'' is not a variable name: ', ...
                'the model reads each parameter from the global of its name']);
  assert(~exist(mark, 'file'), 'the planted command ran');
end
