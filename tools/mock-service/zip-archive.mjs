// A ZIP archive of stored (uncompressed) or deflated files, enough for update
// fixtures.
import { constants, crc32, deflateRawSync } from 'node:zlib';

// `entries`: [{ name, bytes }] (stored) or [{ name, deflated, size, crc }]
// in the order the archive lists them.
export function zipArchive(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, bytes, deflated, size = bytes?.length, crc = crc32(bytes) } of entries) {
    const fileName = Buffer.from(name);
    const data = Buffer.from(deflated ?? bytes);
    const method = deflated ? 8 : 0;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4); // version needed
    local.writeUInt16LE(method, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(size, 22);
    local.writeUInt16LE(fileName.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(0x031e, 4); // made by: Unix, 3.0
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(method, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(size, 24);
    central.writeUInt16LE(fileName.length, 28);
    central.writeUInt32LE((0o100644 << 16) >>> 0, 38); // a regular file
    central.writeUInt32LE(offset, 42);
    locals.push(local, fileName, data);
    centrals.push(central, fileName);
    offset += local.length + fileName.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// A deflated entry of `start` followed by zeros up to `size` bytes (a whole
// number of MiB): each MiB is deflated on its own and flushed to a byte
// boundary, so the pieces join into one stream without the whole in memory.
export function deflatedZeros(start, size) {
  const mib = 1 << 20;
  const zeros = Buffer.alloc(mib);
  const first = Buffer.concat([start, zeros.subarray(start.length)]);
  const flushed = (bytes) => deflateRawSync(bytes, { finishFlush: constants.Z_SYNC_FLUSH });
  const rest = flushed(zeros);
  const pieces = [flushed(first)];
  let crc = crc32(first);
  for (let done = mib; done < size; done += mib) {
    pieces.push(rest);
    crc = crc32(zeros, crc);
  }
  pieces.push(deflateRawSync(Buffer.alloc(0)));
  return { deflated: Buffer.concat(pieces), size, crc };
}
