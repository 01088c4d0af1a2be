import type { HostBody } from "../host/fetch";
import { lstat, writeFile } from "../host/fs";

// The highest number a file name gets before the write gives up.
export const MAX_NAME_NUMBER = 1000;

// Paths that a write of this page is creating now.
const pathsBeingWritten = new Set<string>();

// "photo.jpg" for the first, then "photo (2).jpg", "photo (3).jpg", …
export function numberedName(base: string, extension: string, number: number): string {
  return number === 1 ? `${base}.${extension}` : `${base} (${number}).${extension}`;
}

// Writes the content into the folder under the first of the numbered names
// that is free, and gives the name written. An existing file is never
// replaced: the host creates the file exclusively, so writers racing for one
// name each end up with a name of their own. Anything at a name takes it, a
// link too, also one whose target is gone: the exclusive create refuses it
// and leaves it as it is. Names seen to be taken, on the disk or by another
// write of this page still under way (a body streamed by the host can be
// written only once, so it must not lose the race at its end), are skipped
// without sending the content; the last name is tried anyway, so that when
// all are taken the write fails with the host's own refusal.
export async function writeUnderFreeName(
  folder: string,
  base: string,
  extension: string,
  content: Uint8Array | HostBody,
): Promise<string> {
  for (let number = 1; ; number++) {
    const name = numberedName(base, extension, number);
    const path = `${folder}/${name}`;
    const last = number === MAX_NAME_NUMBER;
    const claimed = !pathsBeingWritten.has(path);
    if (!claimed && !last) continue;
    if (claimed) pathsBeingWritten.add(path);
    try {
      if (!last && (await lstat(path))) continue;
      await writeFile(path, content, { createNew: true });
      return name;
    } catch (failure) {
      // Taken since the test above, by another writer: try the next name.
      if (last || !(await lstat(path))) throw failure;
    } finally {
      if (claimed) pathsBeingWritten.delete(path);
    }
  }
}
