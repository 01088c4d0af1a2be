import { hostInternals } from "./internals";
import { invoke } from "./invoke";

// A callback the host sends messages to (events, progress, body chunks).
// Passed to a command as an argument; its JSON form names it for the host.
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void = () => {};

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.onmessage = onmessage;
    this.id = hostInternals().transformCallback((message) => this.onmessage(message as T));
  }

  close(): void {
    hostInternals().unregisterCallback(this.id);
  }

  toJSON(): string {
    return `tessaloom-channel:${this.id}`;
  }
}

// A binary channel message names bytes the host put aside: {"bytes": id}.
export function takeChannelBytes(id: number): Promise<Uint8Array> {
  return invoke<Uint8Array>("plugin:__channel|take", { id }, { bytes: true });
}
