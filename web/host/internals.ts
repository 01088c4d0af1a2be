// The object that the host places in the document before the page's own
// scripts run. It is the page's only way to the host.

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface InvokeOptions {
  headers?: Record<string, string>;
  // Ask for the answer as raw bytes (a Uint8Array) instead of JSON.
  bytes?: boolean;
}

export interface HostInternals {
  invoke(cmd: string, args: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  runCallback(id: number, payload: unknown): void;
  metadata: { currentWindow: { label: string } };
}

export interface OsRecord {
  eol: string;
  os_type: string;
  platform: string;
  family: string;
  version: string;
  arch: string;
  exe_extension: string;
}

declare global {
  interface Window {
    __TESSALOOM_INTERNALS__?: HostInternals;
    __TESSALOOM_OS__?: OsRecord;
  }
}

export function hostInternals(): HostInternals {
  const internals = window.__TESSALOOM_INTERNALS__;
  if (!internals) throw new Error("The host bridge is not available in this document");
  return internals;
}
