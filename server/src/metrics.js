// What one node counts for the operator, in Prometheus's text format at
// GET /metrics: connects, completed matches, results, refusals and corrections.
'use strict';

const { Registry, Counter } = require('prom-client');

// node: the node's id, a label of every series.
function makeMetrics(node) {
  const registry = new Registry();
  registry.setDefaultLabels({ node });
  const counter = (name, help, labelNames = []) => new Counter({ name, help, labelNames, registers: [registry] });
  return {
    connects: counter('sorvo_connects_total', 'Socket.IO connections accepted'),
    matches: counter('sorvo_matches_total', 'rooms complete and playing'),
    results: counter('sorvo_results_total', 'matches decided, by reason', ['reason']),
    refusals: counter('sorvo_refusals_total', 'client actions refused, by kind', ['kind']),
    corrections: counter('sorvo_corrections_total', 'balance writes corrected to the ledger'),
    contentType: registry.contentType,
    text: () => registry.metrics(),
  };
}

module.exports = { makeMetrics };
