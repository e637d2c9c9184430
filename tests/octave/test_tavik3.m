function cases = test_tavik3()
% tavik3 through the real host: call forms, messages, the notice, hostile inputs, and a swing
% integrated by ode45 that conserves energy.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'call forms find the state and the flag', @call_forms
    'results match the reference values', @reference_values
    'every message, word for word', @messages
    'an unrecognised flag prints the notice and gives the dynamics', @notice
    'inputs of other classes never crash the host', @hostile_inputs
    'an ode45 swing conserves T + V', @swing_conserves_energy
  };
end

function q = state()
  q = [0.03; 0.05; -0.1; -0.1; 0.6; -1.5];
end

function call_forms()
  spatial_globals();
  q = state();
  ds = tavik3(q);
  di = tavik3(q, 'i');
  dg = tavik3(q, 'g');
  expect_equal(size(ds), [6 1], 'dynamics size');
  expect_equal(dg, repmat(dg(1), 6, 1), 'guard in all six rows');
  forms = {
    'row state',        @() tavik3(q'),               ds
    '(t, q)',           @() tavik3(0.2, q),           ds
    '(t, q, ''i'')',    @() tavik3(0, q, 'i'),        di
    '(q, ''guard'')',   @() tavik3(q, 'guard'),       dg
    '6x2 state',        @() tavik3([q, q + 1]),       ds
    '(t, q) any t',     @() tavik3({1, 2}, q'),       ds
  };
  for k = 1:size(forms, 1)
    expect_equal(forms{k, 2}(), forms{k, 3}, forms{k, 1});
  end
  % the guard vanishes upright and at the symmetric heel-strike posture
  expect_equal(tavik3(zeros(6, 1), 'g'), zeros(6, 1), 'guard at q = 0');
  expect_equal(tavik3([0; 0.2; -0.4; 0; 0; 0], 'g'), zeros(6, 1), 'guard at heel strike');
end

function reference_values()
  spatial_globals();
  d = tavik3(state());
  want = [1.108259883; 0.9687536618; 1.855767055];
  assert(max(abs(d(4:6) - want) ./ abs(want)) < 5e-10, 'dynamics off the reference');
  i = tavik3([0; 0.2; -0.4; 0; 1; -1.5], 'i');
  want = [0; -0.2; 0.4; -0.03252304830; 1.011614212; -0.1468051619];
  assert(max(abs(i - want)) < 5e-10, 'impact off the reference');
end

function messages()
  m = {
    'If the 1st input is the state vector, the 2nd must be the flag ''s'' or ''i'' or ''g''.'
    'If the 1st input is the state vector, you can only have 2 inputs and the 2nd must be the flag ''s'' or ''i''.'
    'If the 1st input is time, from ode45, and the 2nd is the state vector, then the 3rd must be the flag ''s'' or ''i'' or ''g''.'
    'If the 2nd input is the state vector, you can only have 3 inputs and the 3rd must be the flag ''s'' or ''i'' or ''g''. The 1st can be anything.'
    'The input state vector must be either the 1st or the 2nd argument, only.'
    'The global workspace must contain the variables M, Mp, g, L and slope.'
  };
  m = cellfun(@(s) ['tavik3: ' s], m, 'UniformOutput', false);
  q = state();
  % argument messages come before the globals are looked at
  expect_error(@() tavik3(q, 7), m{1});
  expect_error(@() tavik3(q, 's', 1), m{2});
  expect_error(@() tavik3(0, q, 5), m{3});
  expect_error(@() tavik3(0, q, 's', 1), m{4});
  expect_error(@() tavik3(1, 2), m{5});
  expect_error(@() tavik3(), m{5});
  expect_error(@() tavik3(q, q), m{1});
  expect_error(@() tavik3(q), m{6});
  spatial_globals();
  clear -global w
  expect_error(@() tavik3(q), m{6});
  spatial_globals();
  clear -global slope
  expect_error(@() tavik3(q), m{6});
end

function notice()
  spatial_globals();
  q = state();
  want = tavik3(q);
  for flag = {'x', 'S', ''}
    out = [];
    printed = evalc('out = tavik3(0, q, flag{1});');
    expect_equal(printed, sprintf('\n Bad inputs! Calculating equations of state by default. \n'), 'notice');
    expect_equal(out, want, 'dynamics after the notice');
  end
end

function hostile_inputs()
  spatial_globals();
  q = state();
  unreadable = 'tavik3: The input state vector must be a real double array with at least six elements.';
  bad = {zeros(6, 0), zeros(0, 6), int32(q), single(q), logical(q), 'abcdef', num2cell(q), ...
         complex(q, q), sparse(q)};
  for k = 1:numel(bad)
    expect_error(@() tavik3(bad{k}), unreadable);
  end
  global w
  w = [];
  expect_error(@() tavik3(q), 'tavik3: The global workspace must contain the variables M, Mp, g, L and slope.');
  w = int8(0);
  a = tavik3(q);
  w = 0;
  expect_equal(a, tavik3(q), 'int8 w');
end

function swing_conserves_energy()
  spatial_globals();
  q0 = [0.01; 0.2; -0.4; 0.05; -1.0; 1.8];
  opts = odeset('RelTol', 1e-10, 'AbsTol', 1e-12);
  [~, y] = ode45(@tavik3, [0 0.25], q0, opts);
  e = arrayfun(@(k) energy(y(k, :)'), (1:rows(y))');
  assert(max(abs(e - e(1))) < 1e-8 * abs(e(1)), 'energy drift %g', max(abs(e - e(1))));
end

function e = energy(q)
% T + V of the spatial walker: three point masses, level ground.
  global M Mp g l w
  s0 = sin(q(1)); c0 = cos(q(1)); s1 = sin(q(2)); c1 = cos(q(2));
  c2 = cos(q(3)); s12 = sin(q(2) + q(3)); c12 = cos(q(2) + q(3));
  zb = l * (c1 - c12 / 2);
  D = zeros(3);
  D(1, 1) = (M + Mp / 4) * w^2 + (M / 4 + Mp) * l^2 * c1^2 + M * zb^2;
  D(1, 2) = (w * l / 2) * ((2 * M + Mp) * s1 - M * s12);
  D(1, 3) = -(M * w * l / 2) * s12;
  D(2, 2) = (Mp + 3 * M / 2 - M * c2) * l^2;
  D(2, 3) = (M * l^2 / 4) * (1 - 2 * c2);
  D(3, 3) = M * l^2 / 4;
  D = D + triu(D, 1)';
  v = q(4:6);
  e = 0.5 * v' * D * v + g * l * c0 * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12) ...
      - g * w * s0 * (M + Mp / 2);
end
