// Update signatures made by the minisign program, as the release process
// makes them: key pairs without a password, signatures as the Base64 text
// of the signature file.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const minisign = (...args) => execFileSync('minisign', args, { stdio: ['ignore', 'ignore', 'pipe'] });

// A new key pair in `folder`: { secretKey: path, publicKey: Base64 of the file }.
export function makeKeyPair(folder, name = 'key') {
  const secretKey = join(folder, `${name}.key`);
  const publicFile = join(folder, `${name}.pub`);
  minisign('-G', '-W', '-p', publicFile, '-s', secretKey);
  return { secretKey, publicKey: readFileSync(publicFile).toString('base64') };
}

// The Base64 text of a signature file for `bytes`.
export function sign(bytes, secretKey, { trustedComment = 'tessaloom update', legacy = false } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'update-signature-'));
  try {
    const file = join(folder, 'payload');
    writeFileSync(file, bytes);
    minisign('-S', ...(legacy ? ['-l'] : []), '-s', secretKey, '-m', file, '-x', `${file}.minisig`, '-t',
      trustedComment);
    return readFileSync(`${file}.minisig`).toString('base64');
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
