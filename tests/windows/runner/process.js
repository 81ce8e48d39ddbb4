'use strict';
// Runs a program to its end with its output in a file; one that outlives its
// time-out is ended with its child processes (a test's helpers and farms too).
const childProcess = require('child_process');
const fs = require('fs');

// run(program, args, {cwd, env, seconds, log}): resolves to {code, timedOut,
// output}. Standard output and error go to `log` (a file, never a pipe:
// Windows Node.js under Wine cannot hand a Unix pipe on), read back at the end.
function run(program, args, { cwd, env, seconds, log }) {
  return new Promise((resolve) => {
    const out = fs.openSync(log, 'w');
    let child;
    try {
      child = childProcess.spawn(program, args, { cwd, env, stdio: ['ignore', out, out], windowsHide: true });
    } catch (error) {
      fs.closeSync(out);
      resolve({ code: -1, timedOut: false, output: `cannot start ${program}: ${error.message}\n` });
      return;
    }
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      // The whole tree; kill() alone would leave the grandchildren running.
      childProcess.spawnSync('taskkill', ['/PID', String(child.pid), '/T', '/F'], { stdio: 'ignore' });
      child.kill();
    }, seconds * 1000);
    const finish = (code) => {
      clearTimeout(timer);
      fs.closeSync(out);
      resolve({ code, timedOut, output: fs.readFileSync(log, 'utf8') });
    };
    child.on('error', (error) => {
      fs.appendFileSync(log, `cannot start ${program}: ${error.message}\n`);
      finish(-1);
    });
    child.on('exit', (code, signal) => finish(code === null ? `signal ${signal}` : code));
  });
}

// Resolves once `test()` is true, or to false after `seconds`.
async function waitFor(test, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    if (test()) return true;
    if (Date.now() > end) return false;
    await new Promise((done) => setTimeout(done, 100));
  }
}

module.exports = { run, waitFor };
