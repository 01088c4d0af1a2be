// Types of mock-service.mjs for tests written in TypeScript.

export interface DemoAccount {
  readonly email: string;
  readonly password: string;
}

export declare const DEMO_ACCOUNT: DemoAccount;

export type CallKind =
  | 'login'
  | 'refresh'
  | 'me'
  | 'registration'
  | 'registration-check'
  | 'assets'
  | 'media'
  | 'accept'
  | 'decline'
  | 'unknown';

export interface RecordedCall {
  seq: number;
  at: string;
  kind: CallKind;
  method: string;
  path: string;
  query: Record<string, string>;
  /** Path placeholders, decoded: `id`, and `assetId` for accept and decline. */
  params: Record<string, string>;
  /** Request headers, names in lower case. */
  headers: Record<string, string | string[] | undefined>;
  /** A JSON body as sent (the login's password as "***"), `{ bytes }` for other bodies. */
  body?: unknown;
  /** Status sent, null when none was (hung or dropped). */
  status: number | null;
  outcome: 'answered' | 'hung' | 'dropped' | 'truncated' | null;
  /** Id of the fault that shaped the answer. */
  fault: number | null;
  /** The JSON body answered, if any. */
  answer?: unknown;
  /** The connection closed before the answer was sent whole (the client went away). */
  closedEarly: boolean;
}

interface FaultBase {
  /** Matches every method when absent. */
  method?: string;
  /** "*" stands for one segment, e.g. "/desktop-app/*\/assets/*\/accept"; every path when absent. */
  path?: string;
  /** Applies to this many matching calls, then switches off; forever when absent. */
  times?: number;
}

export type FaultRule = FaultBase &
  (
    | { kind: 'status'; status: number; body?: unknown }
    | { kind: 'delay'; ms: number }
    | { kind: 'hold' }
    | { kind: 'hang' }
    | { kind: 'truncate' }
    | { kind: 'drop' }
  );

export interface AssetFields {
  id?: number | string;
  media?: 'jpeg' | 'mp4' | 'pdf';
  fileName?: string;
  contentType?: string;
  date?: string;
  bytes?: Uint8Array;
  /** That many bytes made on the fly from `seed` (default the id) instead of `bytes`. */
  size?: number;
  seed?: string;
  projectId?: number;
  userId?: number;
  project?: unknown;
  user?: unknown;
}

export interface EnvelopeItem {
  type: string;
  header: Record<string, unknown>;
  /** The item's JSON, or `{ bytes }` for a payload that is not JSON (replay recordings). */
  payload: unknown;
}

export interface RecordedEnvelope {
  seq: number;
  at: string;
  /** The project number of the DSN's path. */
  project: string;
  /** `sentry_key`, `sentry_version`, `sentry_client` as sent. */
  query: Record<string, string>;
  /** Request headers, names in lower case. */
  headers: Record<string, string | string[] | undefined>;
  header: Record<string, unknown>;
  items: EnvelopeItem[];
}

export interface MockService {
  readonly url: string;
  readonly port: number;
  readonly demoAccount: DemoAccount;
  /** The demo account's tokens, from a login over HTTP. */
  demoTokens(): Promise<{ accessToken: string; refreshToken: string }>;
  readonly calls: RecordedCall[];
  callsOf(kind?: CallKind): RecordedCall[];
  clearCalls(): void;
  setFault(rule: FaultRule): number;
  clearFaults(id?: number): boolean;
  addAsset(fields?: AssetFields): Record<string, unknown>;
  expireTokens(which?: 'access' | 'refresh' | 'all'): void;
  forgetDesktopApps(id?: string): boolean;
  readonly envelopes: RecordedEnvelope[];
  clearEnvelopes(): void;
  reset(): void;
  close(): Promise<void>;
}

export interface MockServiceOptions {
  /** 4000 when absent; 0 picks a free port. */
  port?: number;
  host?: string;
  accessTokenTtlMs?: number;
  refreshTokenTtlMs?: number;
  log?: (line: string) => void;
}

export declare function startMockService(options?: MockServiceOptions): Promise<MockService>;
