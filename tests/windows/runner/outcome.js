'use strict';
// What a test's run means: passed, failed, timed out or skipped, each with
// its reason. A skipped test is never counted as passed.

// GoogleTest's skipped cases in its output: [{test, reason}]. A skip prints
// "file(line): Skipped", the reason, then "[  SKIPPED ] Suite.Case (n ms)".
function skippedCases(output) {
  const cases = [];
  const lines = output.split(/\r?\n/);
  let reason = [];
  let inSkip = false;
  for (const line of lines) {
    if (line.startsWith('[ RUN      ]')) {
      reason = [];
      inSkip = false;
    } else if (/: Skipped$/.test(line)) {
      inSkip = true;
    } else if (line.startsWith('[  SKIPPED ] ') && !/^\[  SKIPPED \] \d+ tests?,/.test(line)) {
      const test = line.slice(13).replace(/ \(\d+ ms\)$/, '');
      if (!cases.some((seen) => seen.test === test)) cases.push({ test, reason: reason.join(' ').trim() || '(no reason given)' });
      inSkip = false;
      reason = [];
    } else if (inSkip && !line.startsWith('[')) {
      reason.push(line.trim());
    }
  }
  return cases;
}

// How many cases passed, as GoogleTest counts them ("[  PASSED  ] n tests."), or undefined.
function passedCount(output) {
  const match = /^\[  PASSED  \] (\d+) tests?\./m.exec(output);
  return match ? Number(match[1]) : undefined;
}

// outcome(test, run) -> {status: 'passed'|'failed'|'skipped'|'timed out', detail}
function outcome(test, run) {
  if (run.timedOut) return { status: 'timed out', detail: `after ${test.seconds} s` };
  if (test.skipCode !== undefined && run.code === test.skipCode) {
    const said = run.output.trim().split(/\r?\n/).pop() || '';
    return { status: 'skipped', detail: `exit code ${run.code}${said ? ': ' + said : ''}` };
  }
  const matched = test.skipPatterns.find((pattern) => pattern.test(run.output));
  if (matched) return { status: 'skipped', detail: `its output matches ${matched}` };
  if (run.code !== 0) return { status: 'failed', detail: `exit code ${run.code}` };
  const skipped = skippedCases(run.output);
  if (skipped.length === 0) return { status: 'passed', detail: '' };
  const list = skipped.map((seen) => `${seen.test}: ${seen.reason}`).join('; ');
  // "[  PASSED  ] n tests." counts the cases that passed, not the skipped ones.
  const passed = passedCount(run.output);
  if (passed === 0) return { status: 'skipped', detail: `every case skipped: ${list}` };
  return { status: 'passed', detail: `${skipped.length} case(s) skipped: ${list}` };
}

module.exports = { outcome, skippedCases };
