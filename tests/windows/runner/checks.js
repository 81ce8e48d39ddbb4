'use strict';
// "ok"/"FAIL" lines of a check script, each also written to its log.
const fs = require('fs');

class Checks {
  constructor(log, say) {
    this.log = log;
    this.say = say;
    this.failures = 0;
    fs.writeFileSync(log, '');
  }

  note(text) {
    this.say(text);
    fs.appendFileSync(this.log, text + '\n');
  }

  expect(what, wanted, got) {
    if (String(wanted) === String(got)) {
      this.note(`ok    ${what}`);
    } else {
      this.note(`FAIL  ${what}\n      wanted: ${wanted}\n      got:    ${got}`);
      this.failures++;
    }
  }
}

module.exports = { Checks };
