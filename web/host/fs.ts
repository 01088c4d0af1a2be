import { invoke } from "./invoke";

// Whether anything exists at the path (a refused path is an error, not false).
export function exists(path: string): Promise<boolean> {
  return invoke<boolean>("plugin:fs|exists", { path });
}

// Creates the folder together with every missing parent.
export async function makeFolder(path: string): Promise<void> {
  await invoke("plugin:fs|mkdir", { path, options: { recursive: true } });
}

// Creates the file, or truncates an existing one, and writes the bytes. The
// bytes travel as the raw request body and the path as a header value.
export async function writeFile(path: string, bytes: Uint8Array): Promise<void> {
  await invoke("plugin:fs|write_file", bytes, { headers: { path: encodeURIComponent(path) } });
}
