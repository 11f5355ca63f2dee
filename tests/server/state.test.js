'use strict';

// The match state's transactions: what they keep of a refereed match, over a
// map in memory and over each back end (SQLite; Redis when scaled).
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const { tempDir, SCALED, SERVER_DIR, SETTINGS, settingTurns } = require('./helpers');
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

const TIMING = { rejoinMs: 30000, turnMs: 20000, turnGraceMs: 3000, claimMs: 10000, nodeTimeoutMs: 10000 };
// The timing of a transaction at `now` (the match clock and the wall clock alike).
const at = (now) => ({ ...TIMING, now, wallNow: now });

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
    const found = state.run('relay', uid, id, metaData, at(0));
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
    state.run('relay', red, id, { OpCode: '104', PointIndex: '1' }, at(0));
    state.run('relay', red, id, { OpCode: '102', PlayerID: red }, at(0));
    const room = state.data.get(`room:${id}`);
    state.data.set(`room:${id}`, { ...room, referee: damage(room.referee) });
    assert.match(state.run('relay', blue, id, { OpCode: '103', PointIndex: '1' }, at(0)).refused, /point 1 is taken/);
    const found = state.run('relay', blue, id, { OpCode: '103', PointIndex: '2' }, at(0));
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
  state.run('connect', red, 'c2', 'n', at(0)); // red is back in time
  assert.deepEqual(state.run('expireDrops', 999), []);
  const [left] = state.run('expireDrops', 1000);
  assert.deepEqual([left.uid, left.decided.winner, left.decided.reason], [blue, red, 'left']);
  assert.deepEqual(dropKeys(), []);
});

// The server down for a minute (its node silent): the turn's time does not
// run out meanwhile, whether the node's death is seen before its players are
// back or after.
test('a turn clock stands still from the moment a dead node was last heard of', () => {
  for (const deathSeenFirst of [true, false]) {
    const state = memoryState();
    const { id, uids: [blue, red] } = startedRoom(state, 2);
    state.run('heartbeat', 'n', 0, TIMING.nodeTimeoutMs);
    state.run('relay', red, id, { OpCode: '98' }, at(0)); // red's turn: 23 s on the server's clock
    state.run('heartbeat', 'n', 5000, TIMING.nodeTimeoutMs); // the node's last word
    if (deathSeenFirst) {
      assert.deepEqual(state.run('heartbeat', 'm', 65000, TIMING.nodeTimeoutMs), ['n']);
      for (const uid of [blue, red]) state.run('dropIfOnDeadNode', uid, ['n'], at(65000));
    }
    for (const uid of [blue, red]) state.run('connect', uid, `c2-${uid}`, 'm', at(66000));
    const { clock } = state.data.get(`room:${id}`);
    assert.equal(clock.endsAt, 66000 + 18000, deathSeenFirst ? 'death seen first' : 'players back first');
  }
});

test('rooms of other sizes are relayed unjudged', () => {
  const state = memoryState();
  const { id, uids } = startedRoom(state, 3);
  for (const uid of uids) {
    assert.equal(state.run('relay', uid, id, { OpCode: '104', PointIndex: '0' }, at(0)).refused, undefined);
  }
  assert.equal(state.data.get(`relays:${id}`).length, 3);
  assert.equal(state.data.get(`room:${id}`).referee, null);
});

test('the turn clock starts at each turn, stands still while a member is away and decides a turn whose time is up once', () => {
  const state = memoryState();
  const { id, uids: [blue, red] } = startedRoom(state, 2);
  const room = () => state.data.get(`room:${id}`);
  const due = (now) => state.run('dueRooms', now);
  const relay = (uid, metaData, now) => state.run('relay', uid, id, metaData, at(now));
  const claim = (uid, now) => relay(uid, { OpCode: '107', PlayerID: uid }, now);

  relay(red, { OpCode: '98' }, 1000); // the devices' timers start
  assert.deepEqual(room().clock, { endsAt: 24000, from: 1000 });
  relay(red, { OpCode: '104', PointIndex: '1' }, 2000);
  relay(red, { OpCode: '102', PlayerID: red }, 3000);
  assert.deepEqual(room().clock, { endsAt: 26000, from: 3000 }, 'blue\'s turn: 20 s and the allowance');

  state.run('disconnect', blue, 'c-u1', at(10000));
  assert.deepEqual([room().clock, due(1e15)], [{ leftMs: 16000 }, []], 'nothing to sweep while blue is away');
  assert.match(claim(red, 30000).refused, /stands still while a member is away/);
  state.run('connect', blue, 'c-again', 'n', at(35000));
  assert.deepEqual(room().clock, { endsAt: 51000, from: 35000 }, 'on with the time that was left');
  assert.deepEqual(due(50999), []);

  // Red's device counts 20 s; the server's allowance is not over yet.
  assert.match(claim(red, 48000).refused, /3000 ms left on the server's clock/);
  assert.match(claim(blue, 48000).refused, /the server has decided nothing/);
  const [key] = due(51000);
  const swept = [state.run('sweepRoom', key, at(51000)), state.run('sweepRoom', key, at(51000))]; // two nodes
  assert.deepEqual(swept[0].decided, { matchid: room().matchid, roomid: id, winner: red, loser: blue, reason: 'time' });
  assert.deepEqual(swept[0].announced, { roomid: id, members: [blue, red], metaData: { OpCode: '107', PlayerID: red } });
  assert.equal(swept[1], null);
  assert.deepEqual(state.data.get(`relays:${id}`).at(-1), { sender: null, metaData: { OpCode: '107', PlayerID: red } });
  assert.deepEqual([room().clock, due(1e15)], [null, []]);
  assert.match(claim(red, 52000).refused, /announced already/);
  assert.match(relay(blue, { OpCode: '103', PointIndex: '0' }, 52000).refused, /the match is over/);
});

test('a claim by time once the turn is up on the server decides it; the mover\'s late action is refused', () => {
  const state = memoryState();
  const { id, uids: [blue, red] } = startedRoom(state, 2);
  const room = () => state.data.get(`room:${id}`);
  const relay = (uid, metaData, now) => state.run('relay', uid, id, metaData, at(now));
  relay(red, { OpCode: '104', PointIndex: '1' }, 0);
  relay(red, { OpCode: '102', PlayerID: red }, 0);
  assert.match(relay(blue, { OpCode: '103', PointIndex: '0' }, 23000).refused, /the time of this turn is up/);
  assert.match(relay(red, { OpCode: '107', PlayerID: blue }, 23000).refused, /names its sender/);
  const claimed = relay(red, { OpCode: '107', PlayerID: red }, 23000);
  assert.deepEqual([claimed.refused, claimed.decided.winner, claimed.decided.reason], [undefined, red, 'time']);
  assert.equal(room().announced, true);
  assert.deepEqual(state.run('dueRooms', 1e15), [], 'the claim announced it: nothing for the sweep');
});

test('the wait for the winner\'s claim of a rules end stands still while a member is away, then the server announces it', () => {
  const state = memoryState();
  const { id, uids: [blue, red] } = startedRoom(state, 2);
  const room = () => state.data.get(`room:${id}`);
  const ids = { blue, red };
  let decided;
  for (const [colour, metaData] of settingTurns(ids, SETTINGS.blockade).slice(0, -1)) {
    ({ decided } = state.run('relay', ids[colour], id, metaData, at(1000)));
  }
  assert.deepEqual([decided.winner, decided.reason, room().clock], [blue, 'no moves', { endsAt: 11000, from: 1000 }]);
  state.run('disconnect', red, 'c-u2', at(5000));
  assert.deepEqual([room().clock, state.run('dueRooms', 1e15)], [{ leftMs: 6000 }, []]);
  state.run('connect', red, 'c-again', 'n', at(20000));
  const [key] = state.run('dueRooms', 26000);
  const swept = state.run('sweepRoom', key, at(26000));
  assert.deepEqual([swept.decided, swept.announced.metaData], [null, { OpCode: '107', PlayerID: blue }]);
  assert.match(state.run('relay', blue, id, { OpCode: '107', PlayerID: blue }, at(27000)).refused, /announced already/);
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
        assert.equal((await nodes[i].run('relay', uid, room.id, metaData, at(0))).refused, undefined);
      }
    }));
    const [seenByBlue, seenByRed] = await Promise.all([blue, red].map(async (uid, i) => (await nodes[i].run('connect', uid, `c2-${uid}`, 'n', at(0))).relays));
    assert.deepEqual(seenByBlue, seenByRed);
    for (const uid of [blue, red]) assert.deepEqual(seenByBlue.filter((r) => r.sender === uid).map((r) => r.metaData), sent[uid]);

    // Restarted on the same data.
    await Promise.all(nodes.map((node) => node.close()));
    const again = await store.open();
    t.after(() => again.close());
    assert.deepEqual((await again.run('connect', blue, 'c3', 'n', at(0))).relays, seenByBlue);

    // A room an older server kept, its relays inside its record.
    const { relayCount, ...older } = { ...room, id: 'older', players: [{ uid: 'u3', name: 'u3' }, { uid: 'u4', name: 'u4' }] };
    assert.equal(relayCount, 0);
    const kept = [{ sender: 'u4', metaData: { OpCode: '104', PointIndex: '1' } }, { sender: 'u4', metaData: { OpCode: '102', PlayerID: 'u4' } }];
    await store.raw.put('room:older', { ...older, relays: kept, referee: referee.serialise(referee.replay(['u3', 'u4'], kept)) });
    for (const uid of ['u3', 'u4']) await store.raw.put(`user:${uid}`, { room: 'older', conn: null, node: null, deadline: null });
    assert.deepEqual((await again.run('connect', 'u3', 'c-u3', 'n', at(0))).relays, kept);
    assert.match((await again.run('relay', 'u3', 'older', { OpCode: '103', PointIndex: '1' }, at(0))).refused, /point 1 is taken/);
    const next = { sender: 'u3', metaData: { OpCode: '103', PointIndex: '2' } };
    assert.equal((await again.run('relay', 'u3', 'older', next.metaData, at(0))).refused, undefined);
    assert.deepEqual((await again.run('connect', 'u4', 'c-u4', 'n', at(0))).relays, [...kept, next]);
    assert.equal(await store.raw.logLength('relays:older'), 3);

    await again.run('finish', blue, room.id);
    assert.equal(await store.raw.logLength(`relays:${room.id}`), 0);
  });
}
