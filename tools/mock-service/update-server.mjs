#!/usr/bin/env node
// Runs the update endpoint until interrupted, for tests in other processes:
//   node tools/mock-service/update-server.mjs --authority DIR --key-dir DIR [--case NAME]
// (the case to start with; default "update"). The first line on standard output is JSON: {"proxy", "https"} ports. The
// proxy's port also serves the control surface: POST /__control/case
// {case, installer?, hold?}, POST /__control/release (held downloads go on)
// and GET /__control/calls.
import { parseArgs } from 'node:util';
import { startUpdateService } from './update-service.mjs';

const { values } = parseArgs({
  options: { authority: { type: 'string' }, 'key-dir': { type: 'string' }, case: { type: 'string' } },
});
if (!values.authority || !values['key-dir']) {
  console.error('usage: update-server.mjs --authority DIR --key-dir DIR [--case NAME]');
  process.exit(2);
}
const service = await startUpdateService({ authority: values.authority, keyDir: values['key-dir'] });
if (values.case) service.setCase(values.case);
console.log(JSON.stringify(service.ports));
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => {
    service.close();
    process.exit(0);
  });
}
