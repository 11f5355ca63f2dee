// What the members of a room hear when someone joins, leaves or drops, and
// the check that a message's room is its sender's. Each takes the rooms'
// context (index.js): { io, state, log, node, timing }.
'use strict';

const { BadInput, text } = require('../check');
const { EV, userRoom, newUserRecord } = require('./events');

// The seat a connection takes in the shared state.
const player = (ctx, socket) => ({ uid: socket.data.uid, name: socket.data.name, conn: socket.id, node: ctx.node });

const dropTiming = (ctx) => ({ rejoinMs: ctx.timing.rejoinMs, now: Date.now() });

// The others of a running match learn that the player is gone for good; a
// waiting room shows its shorter list. socket: the leaver's connection, when
// it is still open (it may join another room next, even the same one).
function announceLeave(ctx, left, socket = null) {
  if (!left) return;
  const { uid, room } = left;
  socket?.leave(room.id);
  if (room.players.length > 0 && room.started) {
    ctx.io.to(room.id).emit(EV.disconnecting, { action: 'disconnecting', data: { leavinguid: uid } });
  } else if (room.players.length > 0) {
    ctx.io.to(room.id).emit(room.isPrivate ? EV.join : EV.newUser, newUserRecord(room, uid, 'playerleft'));
  }
  ctx.log.info(`${uid} left room ${room.id}`);
}

// A drop ({ left } or { dropped }, from the state's disconnect): a player gone
// for good, or one the others wait for during the rejoin window.
function announceDrop(ctx, { left, dropped }) {
  if (left) announceLeave(ctx, left);
  if (!dropped) return;
  const data = { leavinguid: dropped.uid, leavingsecond: String(ctx.timing.rejoinMs) };
  ctx.io.to(dropped.room.id).emit(EV.disconnecting, { action: 'disconnecting', data });
}

// Puts the sender in the room it joined and tells every member, through the
// rooms of their own connections: a member whose own join is still on its
// way into the Socket.IO room on another node hears it as well.
function announceJoin(ctx, socket, room, event, action) {
  socket.join(room.id);
  if (room.started) ctx.log.info(`room ${room.id} complete: ${room.players.map((p) => p.uid).join(', ')}`);
  ctx.io.to(room.players.map((p) => userRoom(p.uid))).emit(event, newUserRecord(room, socket.data.uid, action));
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

module.exports = { player, dropTiming, announceLeave, announceDrop, announceJoin, senderRoom };
