import { Channel } from "./channel";
import { invoke } from "./invoke";

// Which emitter's events a listener hears: one window's, or any.
export type EventTarget = { kind: "Window"; label: string } | { kind: "Any" };

// An event as the host delivers it to a listener.
export interface HostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<void>;

// Listens to the host's events named `event` from `target`; answers the
// function that stops listening.
export async function listen<T = unknown>(
  event: string,
  handler: (event: HostEvent<T>) => void,
  target: EventTarget = { kind: "Any" },
): Promise<UnlistenFn> {
  const channel = new Channel<HostEvent<T>>(handler);
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event, target, handler: channel });
  } catch (error) {
    channel.close();
    throw error;
  }
  return async () => {
    channel.close();
    await invoke("plugin:event|unlisten", { event, eventId });
  };
}
