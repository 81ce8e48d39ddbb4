'use strict';
// Unpacks a zip (stored or deflated entries, as release/deterministic_zip.py
// writes them) with Node.js alone: no unzip program is on every system.
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

function unpack(zipFile, destination) {
  const data = fs.readFileSync(zipFile);
  const end = data.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (end < 0) throw new Error(`${zipFile}: no end of central directory`);
  const count = data.readUInt16LE(end + 10);
  let entry = data.readUInt32LE(end + 16);
  for (let index = 0; index < count; index++) {
    if (data.readUInt32LE(entry) !== 0x02014b50) throw new Error(`${zipFile}: broken central directory`);
    const method = data.readUInt16LE(entry + 10);
    const compressed = data.readUInt32LE(entry + 20);
    const nameLength = data.readUInt16LE(entry + 28);
    const extraLength = data.readUInt16LE(entry + 30);
    const commentLength = data.readUInt16LE(entry + 32);
    const local = data.readUInt32LE(entry + 42);
    const name = data.toString('utf8', entry + 46, entry + 46 + nameLength);
    entry += 46 + nameLength + extraLength + commentLength;
    const target = path.resolve(destination, name);
    if (!target.startsWith(path.resolve(destination) + path.sep)) throw new Error(`${zipFile}: ${name} leaves the folder`);
    if (name.endsWith('/')) {
      fs.mkdirSync(target, { recursive: true });
      continue;
    }
    const start = local + 30 + data.readUInt16LE(local + 26) + data.readUInt16LE(local + 28);
    const stored = data.subarray(start, start + compressed);
    let content;
    if (method === 0) content = stored;
    else if (method === 8) content = zlib.inflateRawSync(stored);
    else throw new Error(`${zipFile}: ${name} uses compression method ${method}`);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, content);
  }
}

module.exports = { unpack };
