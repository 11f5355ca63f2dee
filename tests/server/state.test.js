'use strict';

// The match state's transactions: what they keep of a refereed match, over a
// map in memory and over each back end (SQLite; Redis when scaled).
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const { tempDir, SCALED, SERVER_DIR } = require('./helpers');
const { makeTx, transactions } = require('../../server/src/state');
const referee = require('../../server/src/referee');

// Runs the state's transactions one at a time on a Map of keys to values
// (a log is an array).
function memoryState() {
  const data = new Map();
  const read = (tx, { key, log, prefix }) => {
    if (prefix !== undefined) return [...data.keys()].filter((k) => k.startsWith(prefix)).sort();
    if (log !== undefined) return tx.logged(log, data.get(log) ?? []);
    return tx.writes.has(key) ? tx.writes.get(key) : (data.get(key) ?? null);
  };
  return {
    data,
    run(name, ...args) {
      const tx = makeTx();
      const body = transactions[name](tx, ...args);
      let step = body.next();
      while (!step.done) step = body.next(read(tx, step.value));
      for (const [key, value] of tx.writes) {
        if (value === null) data.delete(key);
        else data.set(key, structuredClone(value));
      }
      for (const [key, values] of tx.appends) data.set(key, [...(data.get(key) ?? []), ...structuredClone(values)]);
      return step.value;
    },
  };
}

// A started public room of `size` players u1..u<size>, in joining order.
function startedRoom(state, size) {
  const uids = Array.from({ length: size }, (_, i) => `u${i + 1}`);
  let room;
  for (const uid of uids) ({ room } = state.run('findMatch', { uid, name: uid, conn: `c-${uid}`, node: 'n' }, size));
  assert.equal(room.started, true);
  return { id: room.id, uids };
}

test('a two-player match keeps its legal relays and the referee\'s match they replay to', () => {
  const state = memoryState();
  const { id, uids: [blue, red] } = startedRoom(state, 2);
  const steps = [
    [blue, { OpCode: '103', PointIndex: '0' }, /it is red's turn/],
    [red, { OpCode: '104', PointIndex: '1' }],
    [red, { OpCode: '104', PointIndex: '2' }, /must be handed over/],
    [red, { OpCode: '102', PlayerID: red }],
    [blue, { OpCode: '97', PlayerID: blue }],
    [blue, { OpCode: '103', PointIndex: '1' }, /point 1 is taken/],
    [blue, { OpCode: '103', PointIndex: '0' }],
  ];
  for (const [uid, metaData, refusal] of steps) {
    const before = structuredClone(state.data.get(`room:${id}`));
    const found = state.run('relay', uid, id, metaData);
    if (!refusal) {
      assert.equal(found.refused, undefined, JSON.stringify(metaData));
      continue;
    }
    assert.match(found.refused, refusal);
    assert.deepEqual(state.data.get(`room:${id}`), before, 'a refusal changes nothing');
  }
  const room = state.data.get(`room:${id}`);
  const legal = steps.filter(([, , refusal]) => !refusal).map(([sender, metaData]) => ({ sender, metaData }));
  assert.deepEqual(state.data.get(`relays:${id}`), legal);
  assert.equal(room.relayCount, legal.length);
  assert.equal(referee.serialise(referee.replay([blue, red], legal)), room.referee);
  assert.deepEqual(referee.restore(room.referee).points.slice(0, 2), [9, 0], 'blue\'s first stone on 0, red\'s on 1');
});

const DAMAGES = [['not JSON', () => '{"players":'], ['a board without points', (text) => JSON.stringify({ ...JSON.parse(text), points: [] })]];
for (const [what, damage] of DAMAGES) {
  test(`a stored referee match that is ${what} is rebuilt from the relays, and judges on`, () => {
    const state = memoryState();
    const { id, uids: [blue, red] } = startedRoom(state, 2);
    state.run('relay', red, id, { OpCode: '104', PointIndex: '1' });
    state.run('relay', red, id, { OpCode: '102', PlayerID: red });
    const room = state.data.get(`room:${id}`);
    state.data.set(`room:${id}`, { ...room, referee: damage(room.referee) });
    assert.match(state.run('relay', blue, id, { OpCode: '103', PointIndex: '1' }).refused, /point 1 is taken/);
    const found = state.run('relay', blue, id, { OpCode: '103', PointIndex: '2' });
    assert.equal(found.refused, undefined);
    assert.match(found.repaired, /stored match/);
    const stored = state.data.get(`room:${id}`).referee;
    assert.equal(stored, referee.serialise(referee.replay([blue, red], state.data.get(`relays:${id}`))));
    assert.deepEqual(referee.restore(stored).points.slice(0, 3), [-1, 0, 9]);
  });
}

test('rejoin windows an older server kept in one record still end, and no key outlives its window', () => {
  const state = memoryState();
  const { uids: [blue, red] } = startedRoom(state, 2);
  for (const uid of [blue, red]) state.run('disconnect', uid, `c-${uid}`, { rejoinMs: 1000, now: 0 });
  const dropKeys = () => [...state.data.keys()].filter((key) => key.startsWith('drop'));
  assert.equal(dropKeys().length, 2);
  dropKeys().forEach((key) => state.data.delete(key));
  state.data.set('drops', { [blue]: 1000, [red]: 1000 });
  state.run('connect', red, 'c2', 'n'); // red is back in time
  assert.deepEqual(state.run('expireDrops', 999), []);
  const [left] = state.run('expireDrops', 1000);
  assert.deepEqual([left.uid, left.decided.winner, left.decided.reason], [blue, red, 'left']);
  assert.deepEqual(dropKeys(), []);
});

test('rooms of other sizes are relayed unjudged', () => {
  const state = memoryState();
  const { id, uids } = startedRoom(state, 3);
  for (const uid of uids) {
    assert.equal(state.run('relay', uid, id, { OpCode: '104', PointIndex: '0' }).refused, undefined);
  }
  assert.equal(state.data.get(`relays:${id}`).length, 3);
  assert.equal(state.data.get(`room:${id}`).referee, null);
});

const quiet = { info: () => {}, error: () => {} };

// A back end that can be closed and opened again on the same data, as two
// nodes when it is shared: { open() -> { run, close }, raw: { put, logLength }, drop() }.
const BACK_ENDS = {
  async sqlite() {
    const { openSqliteStore } = require(path.join(SERVER_DIR, 'src', 'store-sqlite'));
    const { openMatchDatabase, openSqliteState } = require(path.join(SERVER_DIR, 'src', 'state-sqlite'));
    const dir = tempDir();
    const store = openSqliteStore(dir, { startMetadata: {}, log: quiet });
    const dbs = [];
    const open = () => {
      const db = openMatchDatabase(store.db.name);
      dbs.push(db);
      return openSqliteState(db);
    };
    const raw = store.db;
    return {
      open,
      raw: {
        put: async (key, value) => raw.prepare('REPLACE INTO match_state (key, value) VALUES (?, ?)').run(key, JSON.stringify(value)),
        logLength: async (key) => raw.prepare('SELECT COUNT(*) FROM match_log WHERE key = ?').pluck().get(key),
      },
      async drop() {
        dbs.filter((db) => db.open).forEach((db) => db.close());
        await store.close();
        fs.rmSync(dir, { recursive: true, force: true });
      },
    };
  },
  async redis() {
    const { connectRedis, openRedisState } = require(path.join(SERVER_DIR, 'src', 'state-redis'));
    const prefix = `test-${crypto.randomBytes(6).toString('hex')}:`;
    const client = await connectRedis(process.env.SORVO_REDIS_URL, quiet);
    return {
      open: () => openRedisState(process.env.SORVO_REDIS_URL, prefix, quiet),
      raw: {
        put: (key, value) => client.set(prefix + key, JSON.stringify(value)),
        logLength: (key) => client.llen(prefix + key),
      },
      async drop() {
        const keys = await client.keys(`${prefix}*`);
        if (keys.length > 0) await client.del(...keys);
        await client.quit();
      },
    };
  },
};

for (const [name, backEnd] of Object.entries(BACK_ENDS)) {
  const skip = name === 'redis' && !SCALED && 'needs Redis (tools/services.sh)';
  test(`${name}: the relay log keeps one order across nodes and restarts, reads older rooms, and goes with its room`, { skip }, async (t) => {
    const store = await backEnd();
    t.after(() => store.drop());
    const nodes = [await store.open(), await store.open()];
    const [blue, red] = ['u1', 'u2'];
    let room;
    for (const [i, uid] of [blue, red].entries()) {
      ({ room } = await nodes[i].run('findMatch', { uid, name: uid, conn: `c-${uid}`, node: `n${i}` }, 2));
    }

    // Both players' messages at once, each through its own node.
    const sent = { [blue]: [], [red]: [] };
    await Promise.all([blue, red].map(async (uid, i) => {
      for (let n = 0; n < 20; n++) {
        const metaData = { OpCode: '98', n: String(n) };
        sent[uid].push(metaData);
        assert.equal((await nodes[i].run('relay', uid, room.id, metaData)).refused, undefined);
      }
    }));
    const [seenByBlue, seenByRed] = await Promise.all([blue, red].map(async (uid, i) => (await nodes[i].run('connect', uid, `c2-${uid}`, 'n')).relays));
    assert.deepEqual(seenByBlue, seenByRed);
    for (const uid of [blue, red]) assert.deepEqual(seenByBlue.filter((r) => r.sender === uid).map((r) => r.metaData), sent[uid]);

    // Restarted on the same data.
    await Promise.all(nodes.map((node) => node.close()));
    const again = await store.open();
    t.after(() => again.close());
    assert.deepEqual((await again.run('connect', blue, 'c3', 'n')).relays, seenByBlue);

    // A room an older server kept, its relays inside its record.
    const { relayCount, ...older } = { ...room, id: 'older', players: [{ uid: 'u3', name: 'u3' }, { uid: 'u4', name: 'u4' }] };
    assert.equal(relayCount, 0);
    const kept = [{ sender: 'u4', metaData: { OpCode: '104', PointIndex: '1' } }, { sender: 'u4', metaData: { OpCode: '102', PlayerID: 'u4' } }];
    await store.raw.put('room:older', { ...older, relays: kept, referee: referee.serialise(referee.replay(['u3', 'u4'], kept)) });
    for (const uid of ['u3', 'u4']) await store.raw.put(`user:${uid}`, { room: 'older', conn: null, node: null, deadline: null });
    assert.deepEqual((await again.run('connect', 'u3', 'c-u3', 'n')).relays, kept);
    assert.match((await again.run('relay', 'u3', 'older', { OpCode: '103', PointIndex: '1' })).refused, /point 1 is taken/);
    const next = { sender: 'u3', metaData: { OpCode: '103', PointIndex: '2' } };
    assert.equal((await again.run('relay', 'u3', 'older', next.metaData)).refused, undefined);
    assert.deepEqual((await again.run('connect', 'u4', 'c-u4', 'n')).relays, [...kept, next]);
    assert.equal(await store.raw.logLength('relays:older'), 3);

    await again.run('finish', blue, room.id);
    assert.equal(await store.raw.logLength(`relays:${room.id}`), 0);
  });
}
