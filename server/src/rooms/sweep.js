// The sweep every node runs: it proves the node alive, drops the connections
// of nodes that stopped without a word, ends the rejoin windows that are over
// (deciding those matches for the member who stayed) and the turns whose time
// is up (the mover loses), announces the results no device claimed in time,
// and renews the kept sessions of its connections.
'use strict';

const { renewSessions } = require('../recovery');
const { matchTiming, announceDrop, announceLeave, relayAnnouncement, announceResult } = require('./announce');

async function dropDeadNodes(ctx, deadNodes) {
  ctx.log.info(`nodes gone: ${deadNodes.join(', ')}`);
  for (const uid of await ctx.state.run('seatedUsers')) {
    const result = await ctx.state.run('dropIfOnDeadNode', uid, deadNodes, matchTiming(ctx));
    if (result) await announceDrop(ctx, result);
  }
  for (const dead of deadNodes) await ctx.state.run('retire', dead);
}

// Each room in a transaction of its own: of two nodes sweeping, one acts.
async function sweepDueRooms(ctx) {
  for (const key of await ctx.state.run('dueRooms', ctx.timing.now())) {
    const swept = await ctx.state.run('sweepRoom', key, matchTiming(ctx));
    if (!swept) continue;
    relayAnnouncement(ctx, swept.announced);
    await announceResult(ctx, swept.decided);
  }
}

async function sweep(ctx) {
  const deadNodes = await ctx.state.run('heartbeat', ctx.node, Date.now(), ctx.timing.nodeTimeoutMs);
  if (deadNodes.length > 0) await dropDeadNodes(ctx, deadNodes);
  for (const left of await ctx.state.run('expireDrops', ctx.timing.now())) await announceLeave(ctx, left);
  await sweepDueRooms(ctx);
  renewSessions(ctx.io.of('/'), ctx.timing.recoveryMs);
}

// Sweeps at once and then every sweepMs; stop() ends it once a sweep in
// flight is done.
function startSweeping(ctx) {
  let timer = null;
  let stopped = false;
  const sweepOnce = () => ctx.track(sweep(ctx).catch((err) => ctx.log.error(`sweep failed: ${err.stack}`)));
  const schedule = () => {
    timer = setTimeout(async () => {
      await sweepOnce();
      if (!stopped) schedule();
    }, ctx.timing.sweepMs);
  };
  const started = sweepOnce().then(schedule);
  return {
    async stop() {
      await started;
      stopped = true;
      clearTimeout(timer);
    },
  };
}

module.exports = { startSweeping };
