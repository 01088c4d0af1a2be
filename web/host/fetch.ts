import { Channel, takeChannelBytes } from "./channel";
import { invoke } from "./invoke";

// The head of an answer as "plugin:http|fetch_send" gives it; `rid` names the body.
interface AnswerHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

// A channel message: bytes the host put aside, taken with takeChannelBytes.
// The last byte of each chunk is a flag: 0 for data, 1 for the end.
interface ChunkMessage {
  bytes: number;
}

// Answers to these statuses, and to HEAD, have no body; the host keeps none.
const NULL_BODY_STATUSES = [101, 103, 204, 205, 304];

const cancel = async (rid: number): Promise<void> => {
  await invoke("plugin:http|fetch_cancel", { rid }).catch(() => {});
};

// The body of an answer of the host's HTTP service that the page has not
// read: a host command (the file service's write) can take it instead of
// bytes, and the bytes then never reach the page.
export class HostBody {
  constructor(readonly rid: number) {}
}

interface UnreadBody {
  body: HostBody;
  // Whether the page has begun to read the body.
  started: () => boolean;
  handOver: () => void;
}

const unreadBodies = new WeakMap<ReadableStream<Uint8Array>, UnreadBody>();

// The host's body behind `body`, a Response's body from this module's
// fetch, while the page has not begun to read it; none otherwise. From then
// on the body is the host's to pass on: a read of the stream fails, and
// cancelling it still drops the body on the host. May be taken again while
// the host has not used it (after a write that was refused before it began).
export function takeHostBody(body: ReadableStream<Uint8Array> | null | undefined): HostBody | undefined {
  const unread = body ? unreadBodies.get(body) : undefined;
  if (!unread || !body || body.locked || unread.started()) return undefined;
  unread.handOver();
  return unread.body;
}

// Rejects when `signal` aborts, with its reason.
function abortable<T>(promise: Promise<T>, signal: AbortSignal): Promise<T> {
  if (signal.aborted) return Promise.reject(signal.reason);
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(signal.reason);
    signal.addEventListener("abort", onAbort, { once: true });
    promise.then(resolve, reject).finally(() => signal.removeEventListener("abort", onAbort));
  });
}

// The body of answer `rid`, read from the host chunk by chunk once the
// first read asks for it (until then the host holds the transfer still).
// Chunks are taken in the order their messages came, whatever order the
// takes finish in. `release` runs once the host is done with the body.
function bodyStream(rid: number, signal: AbortSignal, release: () => void): ReadableStream<Uint8Array> {
  let started = false;
  let ended = false;
  let handedOver = false;
  const source: UnderlyingDefaultSource<Uint8Array> = {
    pull(controller) {
      if (started) return;
      started = true;
      if (handedOver) {
        ended = true;
        controller.error(new TypeError("the body was handed to the host and cannot be read"));
        return;
      }
      let chain = Promise.resolve();
      const end = (finish: () => void) => {
        if (ended) return;
        ended = true;
        finish();
      };
      // Every chunk is taken, also after the stream ended, so that the host
      // keeps nothing for the page.
      const channel = new Channel<ChunkMessage>((message) => {
        const bytes = takeChannelBytes(message.bytes);
        chain = chain.then(async () => {
          const chunk = await bytes;
          if (chunk[chunk.length - 1] === 0) {
            if (!ended) controller.enqueue(chunk.subarray(0, chunk.length - 1));
          } else {
            end(() => controller.close());
          }
        });
        chain = chain.catch((error: unknown) => end(() => controller.error(error)));
      });
      invoke("plugin:http|fetch_read_body", { rid, streamChannel: channel })
        .then(
          () => chain,
          (error: unknown) => chain.then(() => end(() => controller.error(signal.aborted ? signal.reason : error))),
        )
        .finally(() => {
          channel.close();
          release();
        });
    },
    cancel() {
      ended = true;
      if (!started) release();
      return cancel(rid);
    },
  };
  // No read ahead: the first read starts the transfer of the body.
  const stream = new ReadableStream(source, { highWaterMark: 0 });
  unreadBodies.set(stream, {
    body: new HostBody(rid),
    started: () => started,
    handOver: () => {
      handedOver = true;
    },
  });
  return stream;
}

// The page's fetch over the host's HTTP service: same signature and answer
// as the global fetch, with the host's network rules (its URL scope, its
// User-Agent and Origin, its cookies). Bodies travel as raw bytes both ways.
// A failure of the host rejects with its plain error text; an abort rejects
// with the signal's reason and cancels the request on the host.
export async function fetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const request = new Request(input, init);
  const { signal } = request;
  signal.throwIfAborted();
  const body = new Uint8Array(await request.arrayBuffer());
  const clientConfig = { method: request.method, url: request.url, headers: Array.from(request.headers) };

  const held =
    body.length > 0
      ? invoke<number>("plugin:http|fetch", body, {
          headers: { clientConfig: encodeURIComponent(JSON.stringify(clientConfig)) },
        })
      : invoke<number>("plugin:http|fetch", { clientConfig: { ...clientConfig, data: null } });
  // A request held after an abort is dropped at once.
  held.then(
    (id) => {
      if (signal.aborted) void cancel(id);
    },
    () => {},
  );
  const rid = await abortable(held, signal);
  const onAbort = () => void cancel(rid);
  signal.addEventListener("abort", onAbort, { once: true });

  let head: AnswerHead;
  try {
    head = await abortable(invoke<AnswerHead>("plugin:http|fetch_send", { rid }), signal);
  } catch (error) {
    signal.removeEventListener("abort", onAbort);
    throw error;
  }
  const release = () => signal.removeEventListener("abort", onAbort);
  const hasBody = request.method !== "HEAD" && !NULL_BODY_STATUSES.includes(head.status);
  if (!hasBody) release();
  const response = new Response(hasBody ? bodyStream(head.rid, signal, release) : null, {
    status: head.status,
    statusText: head.statusText,
    headers: head.headers,
  });
  Object.defineProperty(response, "url", { value: head.url });
  return response;
}
