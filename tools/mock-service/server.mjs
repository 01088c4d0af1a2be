#!/usr/bin/env node
// Runs the stand-in cloud service until interrupted:
//   node tools/mock-service/server.mjs [--port N] [--host ADDRESS]
import { parseArgs } from 'node:util';
import { DEMO_ACCOUNT, startMockService } from './mock-service.mjs';

const { values } = parseArgs({
  options: {
    port: { type: 'string', default: '4000' },
    host: { type: 'string', default: '127.0.0.1' },
  },
});
const port = Number(values.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`--port must be a port number, not "${values.port}"`);
  process.exit(2);
}

const service = await startMockService({ port, host: values.host, log: (line) => console.log(line) });
console.log(`Mock service listening on ${service.url} (demo account: ${DEMO_ACCOUNT.email})`);

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => service.close().then(() => process.exit(0)));
}
