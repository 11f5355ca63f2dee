'use strict';

// The relay transaction over a map in memory: what it keeps of a refereed match.
const test = require('node:test');
const assert = require('node:assert/strict');

const { makeTx, transactions } = require('../../server/src/state');
const referee = require('../../server/src/referee');
const { SETTINGS, settingTurns } = require('./helpers');

// Runs the state's transactions one at a time on a Map of keys to values.
function memoryState() {
  const data = new Map();
  return {
    data,
    run(name, ...args) {
      const tx = makeTx();
      const body = transactions[name](tx, ...args);
      const read = ({ key, prefix }) => {
        if (prefix !== undefined) return [...data.keys()].filter((k) => k.startsWith(prefix)).sort();
        return tx.writes.has(key) ? tx.writes.get(key) : (data.get(key) ?? null);
      };
      let step = body.next();
      while (!step.done) step = body.next(read(step.value));
      for (const [key, value] of tx.writes) {
        if (value === null) data.delete(key);
        else data.set(key, structuredClone(value));
      }
      return step.value;
    },
  };
}

const TIMING = { rejoinMs: 30000, turnMs: 20000, turnGraceMs: 3000, claimMs: 10000 };
const at = (now) => ({ ...TIMING, now });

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
  assert.deepEqual(room.relays, legal);
  assert.equal(referee.serialise(referee.replay([blue, red], room.relays)), room.referee);
  assert.deepEqual(referee.restore(room.referee).points.slice(0, 2), [9, 0], 'blue\'s first stone on 0, red\'s on 1');
});

test('rooms of other sizes are relayed unjudged', () => {
  const state = memoryState();
  const { id, uids } = startedRoom(state, 3);
  for (const uid of uids) {
    assert.equal(state.run('relay', uid, id, { OpCode: '104', PointIndex: '0' }, at(0)).refused, undefined);
  }
  const room = state.data.get(`room:${id}`);
  assert.equal(room.relays.length, 3);
  assert.equal(room.referee, null);
});

test('the turn clock starts at each turn, stands still while a member is away and decides a turn whose time is up once', () => {
  const state = memoryState();
  const { id, uids: [blue, red] } = startedRoom(state, 2);
  const room = () => state.data.get(`room:${id}`);
  const due = (now) => state.run('dueRooms', now);
  const relay = (uid, metaData, now) => state.run('relay', uid, id, metaData, at(now));
  const claim = (uid, now) => relay(uid, { OpCode: '107', PlayerID: uid }, now);

  relay(red, { OpCode: '98' }, 1000); // the devices' timers start
  assert.deepEqual(room().clock, { endsAt: 24000 });
  relay(red, { OpCode: '104', PointIndex: '1' }, 2000);
  relay(red, { OpCode: '102', PlayerID: red }, 3000);
  assert.deepEqual(room().clock, { endsAt: 26000 }, 'blue\'s turn: 20 s and the allowance');

  state.run('disconnect', blue, 'c-u1', at(10000));
  assert.deepEqual([room().clock, due(1e15)], [{ leftMs: 16000 }, []], 'nothing to sweep while blue is away');
  assert.match(claim(red, 30000).refused, /stands still while a member is away/);
  state.run('connect', blue, 'c-again', 'n', 35000);
  assert.deepEqual(room().clock, { endsAt: 51000 }, 'on with the time that was left');
  assert.deepEqual(due(50999), []);

  // Red's device counts 20 s; the server's allowance is not over yet.
  assert.match(claim(red, 48000).refused, /3000 ms left on the server's clock/);
  assert.match(claim(blue, 48000).refused, /the server has decided nothing/);
  const [key] = due(51000);
  const swept = [state.run('sweepRoom', key, at(51000)), state.run('sweepRoom', key, at(51000))]; // two nodes
  assert.deepEqual(swept[0].decided, { matchid: room().matchid, roomid: id, winner: red, loser: blue, reason: 'time' });
  assert.deepEqual(swept[0].announced, { roomid: id, members: [blue, red], metaData: { OpCode: '107', PlayerID: red } });
  assert.equal(swept[1], null);
  assert.deepEqual(room().relays.at(-1), { sender: null, metaData: { OpCode: '107', PlayerID: red } });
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
  assert.deepEqual([decided.winner, decided.reason, room().clock], [blue, 'no moves', { endsAt: 11000 }]);
  state.run('disconnect', red, 'c-u2', at(5000));
  assert.deepEqual([room().clock, state.run('dueRooms', 1e15)], [{ leftMs: 6000 }, []]);
  state.run('connect', red, 'c-again', 'n', 20000);
  const [key] = state.run('dueRooms', 26000);
  const swept = state.run('sweepRoom', key, at(26000));
  assert.deepEqual([swept.decided, swept.announced.metaData], [null, { OpCode: '107', PlayerID: blue }]);
  assert.match(state.run('relay', blue, id, { OpCode: '107', PlayerID: blue }, at(27000)).refused, /announced already/);
});
