// The referee of a live match. Every set, move and removal is checked with the
// game's rules engine (the addon built from src/rules by tools/build-rules.sh),
// and so is the hand-over that ends a turn. A match is plain data, as both
// devices see it: the stone on each scene point, the stones each side has still
// to set (its queue: red stones 0..8, blue 9..17; a set takes the head, a
// removed stone goes to the tail), whose turn it is and how far it has got.
//
//   const match = referee.newMatch(players);   // the room's ids in order: position 1 plays red
//   referee.judge(match, senderId, metaData)   // { legal: true, end? } (applied) or { legal: false, reason }
'use strict';

const path = require('node:path');

const rules = require(path.join(__dirname, '../build/rules/mill_rules.node'));

const RED = 1;
const BLUE = 0;
const POINTS = rules.sceneGrid.length;
const PER_SIDE = rules.stonesPerSide;
const STONES = 2 * PER_SIDE;

// How far the mover's turn has got.
const ACT = 'act';
const REMOVE = 'remove';
const DONE = 'done';

const nameOf = (side) => (side === RED ? 'red' : 'blue');
const other = (side) => 1 - side;
const sideOfStone = (stone) => (stone < PER_SIDE ? RED : BLUE);
const colorOf = (side) => (side === RED ? rules.WHITE : rules.BLACK);
const cellKey = ([x, y]) => `${x},${y}`;
const sceneIndexAt = new Map(rules.sceneGrid.map((cell, point) => [cellKey(cell), point]));
const range = (from, count) => Array.from({ length: count }, (_, i) => from + i);

const refuse = (reason) => ({ legal: false, reason });
const isPlainObject = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);

// A fresh match between the room's two players, red to move.
function newMatch(players) {
  if (!Array.isArray(players) || players.length !== 2 || players.some((p) => typeof p !== 'string' || !p)
      || players[0] === players[1]) {
    throw new TypeError('a match needs the ids of its two players');
  }
  return {
    players: [...players],
    points: Array(POINTS).fill(-1),
    queues: [range(PER_SIDE, PER_SIDE), range(0, PER_SIDE)],
    setCounts: [0, 0],
    turn: RED,
    phase: ACT,
    removable: [],
    end: null,
  };
}

// The value of `key` as the canonical decimal text of 0..count-1, or null.
function indexIn(message, key, count) {
  const value = Object.hasOwn(message, key) ? message[key] : undefined;
  if (typeof value !== 'string' || !/^(0|[1-9][0-9]?)$/.test(value) || Number(value) >= count) return null;
  return Number(value);
}

// The engine's legal turns of `side` and the game's state with it to play.
function engineTurns(match, side) {
  const stones = [];
  match.points.forEach((stone, point) => {
    if (stone >= 0) stones.push([...rules.sceneGrid[point], colorOf(sideOfStone(stone))]);
  });
  const toSet = [RED, BLUE].map((s) => PER_SIDE - match.setCounts[s]);
  const { state, turns } = rules.turns(stones, toSet, colorOf(side));
  const point = (cell) => (cell === null ? null : sceneIndexAt.get(cellKey(cell)));
  return { state, turns: turns.map(([dest, src, kill]) => ({ dest: point(dest), src: point(src), kill: point(kill) })) };
}

// Why `side` may not set or move now, or null.
function actRefusal(match, side) {
  if (match.end) return 'the match is over';
  if (side !== match.turn) return `it is ${nameOf(match.turn)}'s turn`;
  if (match.phase === REMOVE) return `${nameOf(side)} closed a mill and must remove a stone`;
  if (match.phase === DONE) return `${nameOf(side)}'s turn is complete and must be handed over`;
  return null;
}

// The set or move of `options` (the engine's turns with its destination and
// source) is made: the turn waits for a removal if it closed a mill.
function afterAct(match, side, options) {
  const removable = options.filter((t) => t.kill !== null).map((t) => match.points[t.kill]);
  if (removable.length === 0) return completeTurn(match, side);
  match.phase = REMOVE;
  match.removable = removable.sort((a, b) => a - b);
  return { legal: true };
}

// The mover's turn is complete; the engine tells whether the other side has lost.
function completeTurn(match, side) {
  match.phase = DONE;
  match.removable = [];
  const { state } = engineTurns(match, other(side));
  const reason = { WON_KILLED_ALL: 'two stones', WON_NO_MOVES: 'no moves' }[state];
  if (!reason) return { legal: true };
  match.end = { winner: match.players[side], reason };
  return { legal: true, end: { ...match.end } };
}

const judgeSet = (stoneSide) => (match, side, message) => {
  const refusal = actRefusal(match, side);
  if (refusal) return refuse(refusal);
  if (stoneSide !== side) return refuse(`${nameOf(side)} may not set a ${nameOf(stoneSide)} stone`);
  const point = indexIn(message, 'PointIndex', POINTS);
  if (point === null) return refuse(`"PointIndex" must be a point from 0 to ${POINTS - 1}`);
  if (match.points[point] >= 0) return refuse(`point ${point} is taken`);
  const options = engineTurns(match, side).turns.filter((t) => t.src === null && t.dest === point);
  if (options.length === 0) return refuse(`${nameOf(side)} has no stone left to set`);
  match.points[point] = match.queues[side].shift();
  match.setCounts[side] += 1;
  return afterAct(match, side, options);
};

function judgeMove(match, side, message) {
  const refusal = actRefusal(match, side);
  if (refusal) return refuse(refusal);
  const point = indexIn(message, 'PointIndex', POINTS);
  const stone = indexIn(message, 'StoneIndex', STONES);
  if (point === null) return refuse(`"PointIndex" must be a point from 0 to ${POINTS - 1}`);
  if (stone === null) return refuse(`"StoneIndex" must be a stone from 0 to ${STONES - 1}`);
  if (sideOfStone(stone) !== side) return refuse(`stone ${stone} is ${nameOf(sideOfStone(stone))}'s`);
  const from = match.points.indexOf(stone);
  if (from < 0) return refuse(`stone ${stone} is not on the board`);
  if (match.points[point] >= 0) return refuse(`point ${point} is taken`);
  const { turns } = engineTurns(match, side);
  const options = turns.filter((t) => t.src === from && t.dest === point);
  if (options.length === 0) {
    if (turns.some((t) => t.src === null)) return refuse(`${nameOf(side)} has stones left to set`);
    return refuse(`point ${point} cannot be reached from point ${from}`);
  }
  match.points[from] = -1;
  match.points[point] = stone;
  return afterAct(match, side, options);
}

function judgeRemoval(match, side, message) {
  if (match.end) return refuse('the match is over');
  if (side !== match.turn) return refuse(`it is ${nameOf(match.turn)}'s turn`);
  if (match.phase !== REMOVE) return refuse(`${nameOf(side)} has closed no mill this turn`);
  const stone = indexIn(message, 'StoneIndex', STONES);
  if (stone === null) return refuse(`"StoneIndex" must be a stone from 0 to ${STONES - 1}`);
  if (sideOfStone(stone) === side) return refuse(`stone ${stone} is ${nameOf(side)}'s own`);
  const at = match.points.indexOf(stone);
  if (at < 0) return refuse(`stone ${stone} is not on the board`);
  if (!match.removable.includes(stone)) return refuse(`stone ${stone} stands in a mill and is protected`);
  match.points[at] = -1;
  match.queues[sideOfStone(stone)].push(stone);
  return completeTurn(match, side);
}

function judgeHandOver(match, side, message, sender) {
  if (side !== match.turn) return refuse(`only ${nameOf(match.turn)}, the mover, hands the turn over`);
  if (!Object.hasOwn(message, 'PlayerID') || message.PlayerID !== sender) return refuse('"PlayerID" must be the sender');
  if (match.phase !== DONE) return refuse(`${nameOf(side)}'s turn is not complete`);
  match.turn = other(side);
  match.phase = ACT;
  return { legal: true };
}

const JUDGES = {
  100: () => refuse('the server keeps the turn'),
  102: judgeHandOver,
  103: judgeSet(BLUE),
  104: judgeSet(RED),
  105: judgeMove,
  106: judgeRemoval,
};

// Judges one live-match message of `sender` and applies it when it is legal.
// Messages that change no board (introductions, the start, a result) are legal.
function judge(match, sender, message) {
  if (!isPlainObject(message) || !Object.hasOwn(message, 'OpCode') || typeof message.OpCode !== 'string') {
    return refuse('a live-match message needs an "OpCode" text');
  }
  const op = message.OpCode;
  if (!/^(0|[1-9][0-9]{0,8})$/.test(op)) return refuse('"OpCode" must be a decimal number');
  const side = match.players.indexOf(sender);
  if (side < 0) return refuse(`${sender} does not play this match`);
  return Object.hasOwn(JUDGES, op) ? JUDGES[op](match, side, message, sender) : { legal: true };
}

// The match its players' relays give, in the order relayed: [{ sender, metaData }].
function replay(players, relays) {
  const match = newMatch(players);
  for (const { sender, metaData } of relays) judge(match, sender, metaData);
  return match;
}

const serialise = (match) => JSON.stringify(match);

const isIndexList = (list, count) => Array.isArray(list) && list.every((i) => Number.isInteger(i) && i >= 0 && i < count);

// A match from serialise's text; a damaged one throws, naming what is wrong.
function restore(textValue) {
  let match;
  try {
    match = JSON.parse(textValue);
  } catch {
    throw new Error('stored match is not valid JSON');
  }
  const fail = (what) => {
    throw new Error(`stored match: ${what}`);
  };
  if (!isPlainObject(match)) fail('not an object');
  try {
    newMatch(match.players);
  } catch {
    fail('players');
  }
  const { points, queues, setCounts, removable, end } = match;
  if (!Array.isArray(points) || points.length !== POINTS || !points.every((s) => s === -1 || isIndexList([s], STONES))) {
    fail('points');
  }
  if (!Array.isArray(queues) || queues.length !== 2 || ![BLUE, RED].every((s) => isIndexList(queues[s], STONES)
      && queues[s].every((stone) => sideOfStone(stone) === s))) fail('queues');
  const everywhere = [...points.filter((s) => s >= 0), ...queues[0], ...queues[1]].sort((a, b) => a - b);
  if (everywhere.join() !== range(0, STONES).join()) fail('every stone must be once on the board or in its queue');
  if (!Array.isArray(setCounts) || setCounts.length !== 2 || !isIndexList(setCounts, PER_SIDE + 1)
      || setCounts.some((n, s) => queues[s].length < PER_SIDE - n)) fail('setCounts');
  if (match.turn !== RED && match.turn !== BLUE) fail('turn');
  if (![ACT, REMOVE, DONE].includes(match.phase)) fail('phase');
  if (!isIndexList(removable, STONES) || removable.some((s) => !points.includes(s))) fail('removable');
  if (end !== null && !(isPlainObject(end) && match.players.includes(end.winner) && typeof end.reason === 'string')) {
    fail('end');
  }
  return match;
}

module.exports = { newMatch, judge, replay, serialise, restore, RED, BLUE };
