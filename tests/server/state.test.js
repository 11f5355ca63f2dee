'use strict';

// The relay transaction over a map in memory: what it keeps of a refereed match.
const test = require('node:test');
const assert = require('node:assert/strict');

const { makeTx, transactions } = require('../../server/src/state');
const referee = require('../../server/src/referee');

// Runs the state's transactions one at a time on a Map of keys to values.
function memoryState() {
  const data = new Map();
  return {
    data,
    run(name, ...args) {
      const tx = makeTx();
      const body = transactions[name](tx, ...args);
      const read = ({ key }) => (tx.writes.has(key) ? tx.writes.get(key) : (data.get(key) ?? null));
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
  assert.deepEqual(room.relays, legal);
  assert.equal(referee.serialise(referee.replay([blue, red], room.relays)), room.referee);
  assert.deepEqual(referee.restore(room.referee).points.slice(0, 2), [9, 0], 'blue\'s first stone on 0, red\'s on 1');
});

test('rooms of other sizes are relayed unjudged', () => {
  const state = memoryState();
  const { id, uids } = startedRoom(state, 3);
  for (const uid of uids) {
    assert.equal(state.run('relay', uid, id, { OpCode: '104', PointIndex: '0' }).refused, undefined);
  }
  const room = state.data.get(`room:${id}`);
  assert.equal(room.relays.length, 3);
  assert.equal(room.referee, null);
});
