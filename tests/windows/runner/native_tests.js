'use strict';
// Runs every test of CTest's list natively, one after another (the tests
// that share the tests' pipe never meet), each in a working folder of its
// own; writes <logs>/<name>.log per test and <logs>/summary.txt.
const fs = require('fs');
const path = require('path');
const { readList } = require('./ctest_list');
const { outcome } = require('./outcome');
const { run } = require('./process');

// The variables of the Node.js client test: this Node.js, and the client as
// docs/protocol.md shows it (its one js block).
function nodeClientVariables(work) {
  const protocol = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'docs', 'protocol.md'), 'utf8');
  const block = /^```js\r?\n([\s\S]*?)^```$/m.exec(protocol);
  if (!block) throw new Error('docs/protocol.md shows no js block');
  const client = path.join(work, 'hookhelper-client.js');
  fs.writeFileSync(client, block[1]);
  return { HOOKHELPER_NODE: process.execPath, HOOKHELPER_NODE_CLIENT: client, NODE_SKIP_PLATFORM_CHECK: '1' };
}

async function runNativeTests({ bin, list, logs, only }, say) {
  const tests = readList(fs.readFileSync(list, 'utf8'), bin).filter((test) => !only || only.test(test.name));
  if (tests.length === 0) throw new Error(`${list} lists no test${only ? ' matching ' + only : ''}`);
  const env = { ...process.env, ...nodeClientVariables(logs) };
  const summary = [];
  const counts = { passed: 0, failed: 0, skipped: 0, 'timed out': 0 };
  for (const test of tests) {
    const started = Date.now();
    let result;
    if (test.skipped) {
      result = { status: 'skipped', detail: test.skipped };
    } else {
      const work = path.join(logs, 'work', test.name);
      fs.mkdirSync(work, { recursive: true });
      const log = path.join(logs, `${test.name}.log`);
      const ran = await run(test.program, test.args, { cwd: work, env, seconds: test.seconds, log });
      result = outcome(test, ran);
      fs.appendFileSync(log, `\n${[test.program, ...test.args].join(' ')}\n${result.status} ${result.detail}\n`);
      if (result.status === 'failed' || result.status === 'timed out') {
        say(ran.output.split(/\r?\n/).slice(-40).map((line) => '    ' + line).join('\n'));
      }
    }
    counts[result.status]++;
    const seconds = ((Date.now() - started) / 1000).toFixed(1).padStart(7);
    const line = `${test.name.padEnd(32)} ${seconds} s  ${result.status}${result.detail ? ' (' + result.detail + ')' : ''}`;
    say(line);
    summary.push(line);
  }
  summary.push(`${tests.length} tests: ${counts.passed} passed, ${counts.skipped} skipped, ` +
    `${counts.failed} failed, ${counts['timed out']} timed out`);
  fs.writeFileSync(path.join(logs, 'summary.txt'), summary.join('\n') + '\n');
  say(summary[summary.length - 1]);
  return counts.failed + counts['timed out'] === 0;
}

module.exports = { runNativeTests };
