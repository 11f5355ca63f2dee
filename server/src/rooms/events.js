// The match socket's event names and the records the server sends.
'use strict';

const { deviceLeftMs } = require('../turn-clock');

const EV = {
  find: '/game/findsinglematch',
  newUser: '/game/findsinglematch/newuser',
  create: '/game/createprivatematch',
  join: '/game/joinprivatematch',
  start: '/game/singlegamestart',
  relay: '/game/singlegamestart/singlematch',
  disconnecting: '/game/singlegamestart/disconnecting',
  finish: '/game/singlegamefinish',
  noUser: '/game/nouserfound',
  test: '/game/test',
  // Sent to a client whose message names a room that is over, or not its own.
  roomGone: '/game/roomgone',
  // To the others of a running match: a dropped member is back.
  rejoined: '/game/singlegamestart/rejoined',
  // To a new connection of a member of a running match: the match so far.
  matchState: '/game/matchstate',
  // To the members: the server decided the match.
  result: '/game/matchresult',
  // To the sender of a live-match message the referee refused.
  refused: '/game/refused',
};

// Player lists are split by the client at commas and colons.
const displayName = (name) => name.replace(/[,:"\\]/g, '') || 'Player';

// The Socket.IO room of a user's connections, on any node.
const userRoom = (uid) => `user:${uid}`;

// The rooms of the members' connections: every message of a match goes
// there, so that a member's session recovers it (all but the uid `except`).
const memberRooms = (room, except = null) => room.players.filter((p) => p.uid !== except).map((p) => userRoom(p.uid));

const playerList = (room) => Object.fromEntries(room.players.map((p) => [p.uid, displayName(p.name)]));

// The room's player list after `uid` joined or left ("/game/findsinglematch/newuser", "/game/joinprivatematch").
const newUserRecord = (room, uid, action) => ({
  status: 1,
  action,
  newuser: uid,
  oldplayers: playerList(room),
  startgame: room.started,
  roomid: room.id,
  matchid: room.matchid,
});

// A running match for a connection that has not recovered its session;
// relays: its relay log ({ sender, metaData }); turnLeftMs: the current turn's
// time left as the devices count it (timing: the rooms' own).
const matchStateRecord = (room, relays, timing) => ({
  status: 1,
  action: 'matchstate',
  roomid: room.id,
  matchid: room.matchid,
  oldplayers: playerList(room),
  turn: room.turn ?? null,
  relays: relays.map((r) => r.metaData),
  result: room.result ?? null,
  turnLeftMs: room.result ? null : deviceLeftMs(room.clock, timing.now(), timing.turnGraceMs),
});

const resultRecord = ({ matchid, roomid, winner, loser, reason }) =>
  ({ status: 1, action: 'matchresult', roomid, matchid, winner, loser, reason });

module.exports = { EV, userRoom, memberRooms, newUserRecord, matchStateRecord, resultRecord };
