// A server certificate for loopback tests, signed by the build's HTTP test
// authority (a folder with ca.pem and ca.key), made with openssl.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const openssl = (...parameters) => execFileSync('openssl', parameters, { stdio: ['ignore', 'ignore', 'pipe'] });

// Makes `<name>.key` and `<name>.pem` in `folder` for the DNS `names` and
// 127.0.0.1; gives { key, cert } as buffers.
export function makeServerCertificate(folder, name, names, authority) {
  const key = join(folder, `${name}.key`);
  const cert = join(folder, `${name}.pem`);
  const request = join(folder, `${name}.csr`);
  const extensions = join(folder, `${name}.ext`);
  openssl('req', '-new', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', key,
    '-out', request, '-subj', '/CN=localhost');
  const alternatives = [...names.map((n) => `DNS:${n}`), 'IP:127.0.0.1'].join(',');
  writeFileSync(extensions, `subjectAltName=${alternatives}\nbasicConstraints=CA:FALSE\n`);
  openssl('x509', '-req', '-in', request, '-CA', join(authority, 'ca.pem'), '-CAkey', join(authority, 'ca.key'),
    '-CAcreateserial', '-CAserial', join(folder, 'ca.srl'), '-days', '2', '-out', cert, '-extfile', extensions);
  return { key: readFileSync(key), cert: readFileSync(cert) };
}
