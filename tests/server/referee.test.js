'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');

const referee = require('../../server/src/referee');
const rules = require('../../server/build/rules/mill_rules.node');

const BLUE_ID = 'u-blue';
const RED_ID = 'u-red';
const PLAYERS = [BLUE_ID, RED_ID];
const idOf = (side) => PLAYERS[side];

const set = (side, point) => ({ OpCode: side === referee.RED ? '104' : '103', PointIndex: String(point) });
const move = (stone, point) => ({ OpCode: '105', PointIndex: String(point), StoneIndex: String(stone) });
const removal = (stone) => ({ OpCode: '106', StoneIndex: String(stone) });
const handOver = (side) => ({ OpCode: '102', PlayerID: idOf(side) });

// Plays [side, message] steps that must all be legal; a step of a side that
// ends its turn is followed by its hand-over. Returns the relays in order.
function play(match, steps, relays = []) {
  for (const [side, message] of steps) {
    const verdict = referee.judge(match, idOf(side), message);
    assert.equal(verdict.legal, true, `${JSON.stringify(message)}: ${verdict.reason}`);
    relays.push({ sender: idOf(side), metaData: message });
    if (match.phase === 'done' && !match.end) {
      assert.equal(referee.judge(match, idOf(side), handOver(side)).legal, true);
      relays.push({ sender: idOf(side), metaData: handOver(side) });
    }
  }
  return relays;
}

// Judges `message` and checks that it is refused with `reason` and changes nothing.
function assertRefused(match, sender, message, reason) {
  const before = referee.serialise(match);
  const verdict = referee.judge(match, sender, message);
  assert.equal(verdict.legal, false, JSON.stringify(message));
  assert.match(verdict.reason, reason);
  assert.equal(referee.serialise(match), before);
}

const R = referee.RED;
const B = referee.BLUE;

// Eighteen sets without a mill: red on 1 6 10 11 15 17 19 21 22, blue on 0 5 7 8 9 13 14 20 23.
const RED_POINTS = [1, 6, 10, 11, 15, 17, 19, 21, 22];
const BLUE_POINTS = [0, 5, 7, 8, 9, 13, 14, 20, 23];
const settingWithoutMills = RED_POINTS.flatMap((p, i) => [[R, set(R, p)], [B, set(B, BLUE_POINTS[i])]]);

// Blue closes 8-9-10 and takes red's stone 2; red then closes 0-1-2 with blue's
// stone 12 (on 23) the only one outside a mill.
const millsInSetting = [
  [R, set(R, 0)], [B, set(B, 8)], [R, set(R, 1)], [B, set(B, 9)], [R, set(R, 20)], [B, set(B, 10)], [B, removal(2)],
  [R, set(R, 21)], [B, set(B, 23)], [R, set(R, 2)],
];

// A small seeded generator, so that a failing playout can be replayed.
function generator(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t ^= t + Math.imul(t ^ (t >>> 7), 61 | t);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
}

// Every legal next message of the mover, found by asking the referee on copies.
function legalMessages(match) {
  const side = match.turn;
  const candidates = [];
  for (let point = 0; point < 24; point++) {
    candidates.push(set(side, point));
    for (let stone = 0; stone < 18; stone++) candidates.push(move(stone, point));
  }
  for (let stone = 0; stone < 18; stone++) candidates.push(removal(stone));
  return candidates.filter((m) => referee.judge(structuredClone(match), idOf(side), m).legal);
}

// Plays a whole match of random legal actions (a mill closed whenever one can be) to its end.
function randomMatch(seed) {
  const random = generator(seed);
  const match = referee.newMatch(PLAYERS);
  const relays = [];
  let end = null;
  for (let actions = 0; !end && actions < 2000; actions++) {
    const options = legalMessages(match);
    const closing = options.filter((m) => {
      const copy = structuredClone(match);
      referee.judge(copy, idOf(match.turn), m);
      return copy.phase === 'remove';
    });
    const pool = closing.length ? closing : options;
    const message = pool[Math.floor(random() * pool.length)];
    const side = match.turn;
    end = referee.judge(match, idOf(side), message).end;
    relays.push({ sender: idOf(side), metaData: message });
    if (!end && match.phase === 'done') {
      assert.equal(referee.judge(match, idOf(side), handOver(side)).legal, true);
      relays.push({ sender: idOf(side), metaData: handOver(side) });
    }
  }
  return { match, relays, end };
}

test('the scene numbering comes from the engine side and names 24 distinct board cells', () => {
  assert.equal(rules.sceneGrid.length, 24);
  assert.equal(new Set(rules.sceneGrid.map(String)).size, 24);
  assert.deepEqual(rules.sceneGrid[0], [0, 0]);
  assert.deepEqual(rules.sceneGrid[23], [2, 3]);
});

test('legal matches played to their end replay to the same state, and the end is the engine\'s', () => {
  for (const seed of [1, 2, 3]) {
    const { match, relays, end } = randomMatch(seed);
    assert.ok(end, `seed ${seed}: the match ends`);
    assert.deepEqual(match.end, end);
    // The mover's removal left the other side with two stones after the setting phase.
    assert.deepEqual(end, { winner: idOf(match.turn), reason: 'two stones' });
    const loser = 1 - match.turn;
    assert.equal(match.points.filter((s) => s >= 0 && (s < 9 ? R : B) === loser).length, 2);
    assert.equal(referee.serialise(referee.replay(PLAYERS, relays)), referee.serialise(match), `seed ${seed}`);
    assert.deepEqual(referee.restore(referee.serialise(match)), match);
    assertRefused(match, idOf(loser), set(loser, match.points.indexOf(-1)), /the match is over/);
  }
});

test('a side that cannot move once every stone is set loses', () => {
  const red = [1, 2, 3, 6, 7, 8, 9, 15, 16];
  const blue = [0, 4, 5, 10, 11, 14, 17, 19, 23];
  const match = referee.newMatch(PLAYERS);
  play(match, red.flatMap((p, i) => (i < 8 ? [[R, set(R, p)], [B, set(B, blue[i])]] : [[R, set(R, p)]])));
  assert.equal(match.end, null);
  assert.deepEqual(referee.judge(match, BLUE_ID, set(B, 23)).end, { winner: BLUE_ID, reason: 'no moves' });
  assertRefused(match, RED_ID, move(0, 0), /the match is over/);
});

test('sets, mills and removals of the setting phase follow the queues', () => {
  const match = referee.newMatch(PLAYERS);
  play(match, millsInSetting);
  // Red's third stone (2) was taken and went to the tail of red's queue.
  assert.deepEqual(match.queues[R], [5, 6, 7, 8, 2]);
  assert.equal(match.points[20], -1);
  assert.equal(match.phase, 'remove');
  assert.deepEqual(match.removable, [12]);
  play(match, [[R, removal(12)]]);
  assert.equal(match.turn, B);
  assert.deepEqual(match.queues[B], [13, 14, 15, 16, 17, 12]);
});

test('illegal actions are refused with a reason and change nothing', () => {
  const start = referee.newMatch(PLAYERS);
  play(start, [[R, set(R, 0)]]);
  assertRefused(start, BLUE_ID, set(B, 0), /point 0 is taken/);
  assertRefused(start, BLUE_ID, set(R, 3), /may not set a red stone/);
  assertRefused(start, RED_ID, set(R, 3), /blue's turn/);
  assertRefused(start, BLUE_ID, removal(0), /closed no mill/);
  assertRefused(start, 'u-stranger', set(B, 3), /does not play/);
  assertRefused(start, BLUE_ID, { OpCode: '100', CurrentPlayer: BLUE_ID }, /server keeps the turn/);
  play(start, [[B, set(B, 8)]]);
  assertRefused(start, RED_ID, move(0, 1), /red has stones left to set/);

  const mill = referee.newMatch(PLAYERS);
  play(mill, millsInSetting);
  assertRefused(mill, RED_ID, removal(9), /stone 9 stands in a mill and is protected/);
  assertRefused(mill, RED_ID, removal(0), /red's own/);
  assertRefused(mill, RED_ID, removal(15), /stone 15 is not on the board/);
  assertRefused(mill, RED_ID, handOver(R), /red's turn is not complete/);
  assertRefused(mill, BLUE_ID, handOver(B), /only red, the mover/);
  assertRefused(mill, RED_ID, { OpCode: '102', PlayerID: BLUE_ID }, /"PlayerID" must be the sender/);
  assertRefused(mill, RED_ID, set(R, 3), /must remove a stone/);

  const moving = referee.newMatch(PLAYERS);
  play(moving, settingWithoutMills);
  assert.equal(moving.turn, R);
  assertRefused(moving, RED_ID, set(R, 2), /red has no stone left to set/);
  assertRefused(moving, RED_ID, move(0, 12), /point 12 cannot be reached from point 1/);
  assertRefused(moving, RED_ID, move(9, 2), /stone 9 is blue's/);
  assertRefused(moving, RED_ID, move(0, 0), /point 0 is taken/);
  play(moving, [[R, move(0, 2)]]);
  assertRefused(moving, BLUE_ID, move(9, 12), /point 12 cannot be reached from point 0/);
  play(moving, [[B, move(9, 1)]]);
  assert.deepEqual([moving.points[0], moving.points[1], moving.points[2]], [-1, 9, 0]);
});

test('hostile values are refused without a crash', () => {
  const match = referee.newMatch(PLAYERS);
  const hostile = [
    null, undefined, 'x', 104, [], [set(R, 0)], {}, { OpCode: 104, PointIndex: '0' }, { OpCode: '0104', PointIndex: '0' },
    { OpCode: ' 104', PointIndex: '0' }, { OpCode: { toString: () => '104' }, PointIndex: '0' },
    ...['24', '-1', '1e1', '0x1', ' 1', '01', '1.0', '', '99999999999999999999'].map((p) => ({ OpCode: '104', PointIndex: p })),
    { OpCode: '104', PointIndex: 3 }, { OpCode: '104', PointIndex: { valueOf: () => 3 } }, { OpCode: '104' },
    { OpCode: '105', PointIndex: '2', StoneIndex: '18' }, { OpCode: '105', PointIndex: '2' },
    JSON.parse('{"OpCode":"104","__proto__":{"PointIndex":"0"}}'), Object.assign(Object.create({ PointIndex: '0' }), { OpCode: '104' }),
    { OpCode: '102' }, { OpCode: '102', PlayerID: { toString: () => RED_ID } },
  ];
  for (const message of hostile) assertRefused(match, RED_ID, message, /./);

  const badTurns = [
    [], [{}], [[], [9, 9]], [[[0, 1, 0]], [9, 9], 0], [[[0, 0, 0], [0, 0, 1]], [9, 9], 0], [[[7, 0, 0]], [9, 9], 0],
    [[[0, 0, 4]], [9, 9], 0], [[], [10, 9], 0], [[], [9, -1], 0], [[], [9, 9], 2], [[], [9, 9], '0'], [[], [9.5, 9], 0],
    [Array(25).fill([0, 0, 0]), [9, 9], 0], [new Proxy([], { get() { throw new Error('trap'); } }), [9, 9], 0],
    [[{ length: 3, 0: 0, 1: 0, 2: 0 }], [9, 9], 0], [[[NaN, 0, 0]], [9, 9], 0], [[[0, 0, 0n]], [9, 9], 0],
  ];
  badTurns.forEach((args, i) => assert.throws(() => rules.turns(...args), /./, `case ${i}`));
  assert.equal(rules.turns([], [9, 9], rules.WHITE).turns.length, 24);
});

test('a damaged stored match is refused when it is restored', () => {
  const match = referee.newMatch(PLAYERS);
  play(match, millsInSetting);
  const stored = JSON.parse(referee.serialise(match));
  const damaged = [
    'not json', 'null', '[]', JSON.stringify({ ...stored, players: [RED_ID, RED_ID] }),
    JSON.stringify({ ...stored, points: stored.points.map((s) => (s === 0 ? 1 : s)) }),
    JSON.stringify({ ...stored, queues: [stored.queues[1], stored.queues[0]] }),
    JSON.stringify({ ...stored, setCounts: [10, 0] }), JSON.stringify({ ...stored, turn: 2 }),
    JSON.stringify({ ...stored, phase: 'x' }), JSON.stringify({ ...stored, removable: [2] }),
    JSON.stringify({ ...stored, end: { winner: 'someone', reason: 'x' } }),
  ];
  for (const textValue of damaged) assert.throws(() => referee.restore(textValue), /stored match/, textValue);
  assert.deepEqual(referee.restore(referee.serialise(match)), match);
});
