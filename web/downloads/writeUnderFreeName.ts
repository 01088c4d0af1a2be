import { exists, writeFile } from "../host/fs";

// The highest number a file name gets before the write gives up.
export const MAX_NAME_NUMBER = 1000;

// "photo.jpg" for the first, then "photo (2).jpg", "photo (3).jpg", …
export function numberedName(base: string, extension: string, number: number): string {
  return number === 1 ? `${base}.${extension}` : `${base} (${number}).${extension}`;
}

// Writes the bytes into the folder under the first of the numbered names that
// is free, and gives the name written. An existing file is never replaced:
// the host creates the file exclusively, so writers racing for one name (the
// tasks of one batch) each end up with a name of their own. Names seen to be
// taken are skipped without sending the bytes; the last name is tried anyway,
// so that when all are taken the write fails with the host's own refusal.
export async function writeUnderFreeName(folder: string, base: string, extension: string, bytes: Uint8Array): Promise<string> {
  for (let number = 1; ; number++) {
    const name = numberedName(base, extension, number);
    const path = `${folder}/${name}`;
    const last = number === MAX_NAME_NUMBER;
    if (!last && (await exists(path))) continue;
    try {
      await writeFile(path, bytes, { createNew: true });
      return name;
    } catch (failure) {
      // Taken since the test above, by another writer: try the next name.
      if (last || !(await exists(path))) throw failure;
    }
  }
}
