// A connection's life: the token check at connect, its events handled one
// after another in arrival order, and its drop.
'use strict';

const crypto = require('node:crypto');
const { BadInput, jsonObject } = require('../check');
const { replayMissed, keepSession } = require('../recovery');
const { EV, userRoom, memberRooms, matchStateRecord } = require('./events');
const { matchTiming, announceDrop } = require('./announce');
const matchmaking = require('./matchmaking');
const live = require('./live');

// Every client event with a JSON object payload: event name -> handler(ctx, socket, msg).
const HANDLERS = { ...matchmaking, ...live };

// A diagnostic text's first 100 characters; any other value only by its kind.
const describe = (arg) => (typeof arg === 'string' ? arg.slice(0, 100) : `(${Array.isArray(arg) ? 'array' : typeof arg})`);

function refusal(message, data) {
  const err = new Error(message);
  if (data) err.data = data;
  return err;
}

// The connect request's token names a known user; the user's seat, if any,
// passes to this connection.
async function authenticate(ctx, socket, next) {
  let uid;
  try {
    const user = await ctx.sessions.userOf(socket.handshake.auth?.token);
    uid = user.id;
    socket.data.uid = uid;
    socket.data.name = user.name;
    // A recovered socket keeps its id: the seat is held by this connection's own mark.
    socket.data.conn = crypto.randomUUID();
  } catch (err) {
    ctx.log.info(`socket refused: ${err.message}`);
    next(refusal(err.message, { code: 16 }));
    return;
  }
  try {
    socket.data.seat = await ctx.track(ctx.state.run('connect', uid, socket.data.conn, ctx.node, { ...matchTiming(ctx), nodeTimeoutMs: ctx.timing.nodeTimeoutMs }));
    next();
  } catch (err) {
    ctx.log.error(`connection of ${uid} failed: ${err.stack}`);
    next(refusal('Server error'));
  }
}

async function handleEvent(ctx, socket, event, arg) {
  try {
    await HANDLERS[event](ctx, socket, jsonObject(arg, `"${event}" payload`));
  } catch (err) {
    if (err instanceof BadInput) {
      ctx.log.error(`ignored ${event} from ${socket.data.uid}: ${err.message}`);
      ctx.metrics.refusals.inc({ kind: 'event' });
    } else ctx.log.error(`${event} from ${socket.data.uid} failed: ${err.stack}`);
  }
}

// A drop from a running match leaves the player rejoinMs to connect again.
async function onDisconnect(ctx, socket, reason) {
  const { uid } = socket.data;
  ctx.log.info(`${uid} disconnected (${reason})`);
  try {
    const result = await ctx.state.run('disconnect', uid, socket.data.conn, matchTiming(ctx));
    if (result) await announceDrop(ctx, result);
  } catch (err) {
    ctx.log.error(`disconnect of ${uid} failed: ${err.stack}`);
  }
}

// A member back in a running match: the others hear it; a connection that
// did not recover its session gets the match so far.
function takeSeat(ctx, socket, { room, rejoined, relays }) {
  const { uid } = socket.data;
  if (rejoined) {
    ctx.log.info(`${uid} rejoined room ${room.id}`);
    ctx.io.to(memberRooms(room, uid)).emit(EV.rejoined, { action: 'rejoined', data: { rejoineduid: uid } });
  }
  if (room.started && !socket.recovered) ctx.io.to(socket.id).emit(EV.matchState, matchStateRecord(room, relays, ctx.timing));
}

function onConnection(ctx, socket) {
  const { uid, seat } = socket.data;
  ctx.metrics.connects.inc();
  replayMissed(socket);
  ctx.io.in(userRoom(uid)).except(socket.id).disconnectSockets(true); // an older connection of the user, on any node
  socket.join(userRoom(uid));
  keepSession(socket);
  if (seat) takeSeat(ctx, socket, seat);

  let queue = Promise.resolve();
  const enqueue = (work) => {
    queue = ctx.track(queue.then(work));
  };
  for (const event of Object.keys(HANDLERS)) {
    socket.on(event, (arg) => enqueue(() => handleEvent(ctx, socket, event, arg)));
  }
  socket.on(EV.test, (arg) => ctx.log.info(`${EV.test} from ${uid}: ${describe(arg)}`));
  socket.on('disconnect', (reason) => enqueue(() => onDisconnect(ctx, socket, reason)));
}

module.exports = { authenticate, onConnection };
