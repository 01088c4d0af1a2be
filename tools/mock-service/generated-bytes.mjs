// Media bytes made on the fly from a seed, for assets of any size: the key
// stream of AES-128 in counter mode under a key made from the seed. Byte i
// depends on the seed and on i only, so a reader can make the same bytes
// again to compare, and nothing but one chunk is ever held in memory.
import { createCipheriv, createHash } from 'node:crypto';
import { Readable } from 'node:stream';

const CHUNK_BYTES = 1024 * 1024;
const ZEROS = Buffer.alloc(CHUNK_BYTES);

// The first `size` bytes for `seed` (a text), as a stream.
export function generatedBytes(seed, size) {
  const key = createHash('sha256').update(String(seed)).digest().subarray(0, 16);
  const cipher = createCipheriv('aes-128-ctr', key, Buffer.alloc(16));
  let left = size;
  return new Readable({
    highWaterMark: CHUNK_BYTES,
    read() {
      if (left === 0) return void this.push(null);
      const n = Math.min(left, CHUNK_BYTES);
      left -= n;
      this.push(cipher.update(n === CHUNK_BYTES ? ZEROS : ZEROS.subarray(0, n)));
    },
  });
}

// The SHA-256 of the first `size` bytes for `seed`, as hex text.
export async function generatedBytesSha256(seed, size) {
  const hash = createHash('sha256');
  for await (const chunk of generatedBytes(seed, size)) hash.update(chunk);
  return hash.digest('hex');
}
