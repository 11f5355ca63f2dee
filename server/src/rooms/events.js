// The match socket's event names and the records the server sends.
'use strict';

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
};

// Player lists are split by the client at commas and colons.
const displayName = (name) => name.replace(/[,:"\\]/g, '') || 'Player';

// The Socket.IO room of a user's connections, on any node.
const userRoom = (uid) => `user:${uid}`;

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

module.exports = { EV, userRoom, newUserRecord };
