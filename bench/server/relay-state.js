// The embedded match state's relay transaction alone, by match length: a
// fresh sorvo.db, --matches two-player matches, each relaying up to 1000
// messages; the median time per relay over each stretch of a match.
//
//   node bench/server/relay-state.js [--matches 50] [--server-dir server]
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { parseArgs } = require('node:util');

const STRETCHES = [10, 200, 1000]; // relays 1-10, 11-200, 201-1000

async function main() {
  const { values: o } = parseArgs({
    options: { matches: { type: 'string', default: '50' }, 'server-dir': { type: 'string', default: path.join(__dirname, '..', '..', 'server') } },
  });
  const serverDir = path.resolve(o['server-dir']);
  const { openSqliteStore } = require(path.join(serverDir, 'src', 'store-sqlite'));
  const { openMatchDatabase, openSqliteState } = require(path.join(serverDir, 'src', 'state-sqlite'));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvo-relay-state-'));
  const store = openSqliteStore(dir, { startMetadata: {}, log: { info() {}, error() {} } });
  const state = openSqliteState(openMatchDatabase(store.db.name));
  const times = STRETCHES.map(() => []);
  for (let m = 0; m < Number(o.matches); m++) {
    const uids = [`a${m}`, `b${m}`];
    let room;
    for (const uid of uids) ({ room } = await state.run('findMatch', { uid, name: uid, conn: 'c', node: 'n' }, 2));
    let sent = 0;
    for (const [i, upTo] of STRETCHES.entries()) {
      const start = performance.now();
      const count = upTo - sent;
      for (; sent < upTo; sent++) await state.run('relay', uids[sent % 2], room.id, { OpCode: '98', n: String(sent) });
      times[i].push(((performance.now() - start) * 1000) / count);
    }
  }
  const median = (list) => list.sort((a, b) => a - b)[list.length >> 1];
  let from = 1;
  for (const [i, upTo] of STRETCHES.entries()) {
    console.log(`relays ${from}-${upTo}: ${median(times[i]).toFixed(1)} us a relay (median of ${times[i].length} matches)`);
    from = upTo + 1;
  }
  await store.close();
  fs.rmSync(dir, { recursive: true, force: true });
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
