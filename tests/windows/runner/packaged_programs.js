'use strict';
// The release package's programs, as unpacked from its zip, at work: the
// files match SHA256SUMS, the query tool prints the version the zip is named
// after, the helper refuses a missing argument with exit code 1, and the demo
// of the test build, placed beside them with the stand-in hook library, runs
// a whole life with the packaged helper and query tool (it starts its sample
// application, whose helper is the packaged one, asks it, and sees it unhook
// and exit with 0); the stand-in's record then shows SetHook and UnsetHook.
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Checks } = require('./checks');
const { run } = require('./process');
const { unpack } = require('./zip');

async function runPackagedPrograms({ zip, bin, logs }, say) {
  const checks = new Checks(path.join(logs, 'packaged-programs.log'), say);
  const version = (/^hookhelper-(.+)-win64\.zip$/.exec(path.basename(zip)) || [])[1];
  if (!version) throw new Error(`cannot read a version from the name of ${zip}`);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'hookhelper-packaged-'));
  unpack(zip, work);
  const folder = path.join(work, `hookhelper-${version}-win64`);
  const captured = (program, args, seconds) =>
    run(path.join(folder, program), args, { cwd: folder, seconds, log: path.join(work, 'run.log') });

  let sumsMatch = true;
  for (const line of fs.readFileSync(path.join(folder, 'SHA256SUMS'), 'utf8').split('\n').filter(Boolean)) {
    const [hash, file] = line.split('  ');
    const actual = crypto.createHash('sha256').update(fs.readFileSync(path.join(folder, file))).digest('hex');
    if (actual !== hash.toLowerCase()) {
      sumsMatch = false;
      checks.note(`      ${file} does not match`);
    }
  }
  checks.expect('SHA256SUMS matches the files', true, sumsMatch);
  const versionRun = await captured('hookhelper-query.exe', ['--version'], 60);
  checks.expect('hookhelper-query.exe --version', `hookhelper-query ${version}`, versionRun.output.trim());
  const bare = await captured('hookhelper_x64.exe', [], 60);
  checks.expect('hookhelper_x64.exe without an argument exits with 1', 1, bare.code);

  for (const file of ['hookhelper-demo.exe', 'vandrelhook_x64.dll']) fs.copyFileSync(path.join(bin, file), path.join(folder, file));
  // The demo bounds every wait itself; the time-out only guards against a hang.
  const demo = await captured('hookhelper-demo.exe', [], 180);
  if (demo.code !== 0) checks.note(demo.output.split(/\r?\n/).slice(-30).join('\n'));
  checks.expect("the packaged helper and query tool through the demo's whole life (exit code)", 0, demo.code);
  const recordFile = path.join(folder, 'vandrelhook_x64.log');
  const record = fs.existsSync(recordFile) ? fs.readFileSync(recordFile, 'utf8').split(/\r?\n/) : [];
  checks.note(`stand-in record: ${record.filter(Boolean).join(' | ')}`);
  checks.expect('the stand-in hook library was hooked', true, record.some((line) => /^SetHook \d+ -> 1$/.test(line)));
  checks.expect('and unhooked', true, record.includes('UnsetHook'));
  fs.rmSync(work, { recursive: true, force: true });
  checks.note(checks.failures ? `packaged programs: ${checks.failures} check(s) failed` : 'packaged programs: passed');
  return checks.failures === 0;
}

module.exports = { runPackagedPrograms };
