import type { Asset } from "../session/serviceRecords";

// The last work given for each asset id, settled or not.
const lastWork = new Map<string, Promise<unknown>>();

// Runs the work once every earlier work for the same asset has settled, in
// the order given, whichever engine gave it: two tasks of one asset (twice in
// one list, or queued by overlapping engines) never save it at once.
export function inTurn<T>(assetId: Asset["id"], work: () => Promise<T>): Promise<T> {
  const key = String(assetId);
  const turn = (lastWork.get(key) ?? Promise.resolve()).then(work);
  const settled = turn.catch(() => {});
  lastWork.set(key, settled);
  void settled.then(() => {
    if (lastWork.get(key) === settled) lastWork.delete(key);
  });
  return turn;
}
