// What the members of a room hear when someone joins, leaves or drops, and
// the check that a message's room is its sender's, and the match's result.
// Each takes the rooms' context (index.js): { io, state, log, node, timing }.
'use strict';

const { BadInput, text } = require('../check');
const { EV, userRoom, memberRooms, newUserRecord, resultRecord } = require('./events');

// The seat a connection takes in the shared state.
const player = (ctx, socket) => ({ uid: socket.data.uid, name: socket.data.name, conn: socket.data.conn, node: ctx.node });

// What the match state's transactions are timed by: the settings and the time now.
const matchTiming = ({ timing }) => {
  const { rejoinMs, turnMs, turnGraceMs, claimMs } = timing;
  return { rejoinMs, turnMs, turnGraceMs, claimMs, now: timing.now(), wallNow: Date.now() };
};

// The server's own "107", where it decided and no device claimed: relayed to
// the members as a device's claim is, so that every device sees the end it knows.
function relayAnnouncement(ctx, announced) {
  if (!announced) return;
  ctx.log.info(`room ${announced.roomid}: the server announces the result ("107" for ${announced.metaData.PlayerID})`);
  ctx.io.to(announced.members.map(userRoom)).emit(EV.relay, { action: 'singlegamestart', metaData: announced.metaData });
}

// The match's result goes into the store and to both players, and the
// ledger pays and rates it by what the store kept.
async function announceResult(ctx, decided) {
  if (!decided) return;
  const { matchid, roomid, winner, loser, reason } = decided;
  ctx.log.info(`room ${roomid} decided: ${winner} wins, ${loser} loses (${reason})`);
  await ctx.store.recordResult({ matchid, roomid, winner, loser, reason });
  await ctx.ledger.settle(decided.matchid);
  ctx.metrics.results.inc({ reason: decided.reason });
  ctx.io.to([userRoom(decided.winner), userRoom(decided.loser)]).emit(EV.result, resultRecord(decided));
}

// The others of a running match learn that the player is gone for good (and
// the result, when that decided it); a waiting room shows its shorter list.
async function announceLeave(ctx, left) {
  if (!left) return;
  const { uid, room, decided, announced } = left;
  if (room.players.length > 0 && room.started) {
    ctx.io.to(memberRooms(room)).emit(EV.disconnecting, { action: 'disconnecting', data: { leavinguid: uid } });
  } else if (room.players.length > 0) {
    ctx.io.to(memberRooms(room)).emit(room.isPrivate ? EV.join : EV.newUser, newUserRecord(room, uid, 'playerleft'));
  }
  ctx.log.info(`${uid} left room ${room.id}`);
  relayAnnouncement(ctx, announced);
  await announceResult(ctx, decided);
}

// A drop ({ left } or { dropped }, from the state's disconnect): a player gone
// for good, or one the others wait for during the rejoin window.
async function announceDrop(ctx, { left, dropped }) {
  await announceLeave(ctx, left);
  if (!dropped) return;
  const data = { leavinguid: dropped.uid, leavingsecond: String(ctx.timing.rejoinMs) };
  ctx.io.to(memberRooms(dropped.room, dropped.uid)).emit(EV.disconnecting, { action: 'disconnecting', data });
}

// Tells every member of the room that the sender joined.
function announceJoin(ctx, socket, room, event, action) {
  if (room.started) {
    ctx.log.info(`room ${room.id} complete: ${room.players.map((p) => p.uid).join(', ')}`);
    ctx.metrics.matches.inc();
  }
  ctx.io.to(memberRooms(room)).emit(event, newUserRecord(room, socket.data.uid, action));
}

// The room named by "socketRoom", which the sender must belong to; the
// sender of a room that is over, or not its own, is told so. found: what
// the state's roomOf answered, when the caller has asked already.
async function senderRoom(ctx, socket, msg, found) {
  const id = text(msg.socketRoom, 'socketRoom', 64);
  const { room, member } = found ?? (await ctx.state.run('roomOf', socket.data.uid, id));
  if (room && member) return room;
  socket.emit(EV.roomGone, { status: 0, action: 'roomgone', roomid: id, message: 'This match is over or not yours' });
  throw new BadInput(room ? `sender is not a member of room ${id}` : `unknown room ${id}`);
}

module.exports = {
  player, matchTiming, relayAnnouncement, announceResult, announceLeave, announceDrop, announceJoin, senderRoom,
};
