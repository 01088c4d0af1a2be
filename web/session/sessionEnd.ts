// The end of a session that nobody asked for: the service client deleted the
// stored tokens because the service refused to renew them, or because twenty
// renewals in a row failed. A logout is not such an end.
type Listener = () => void;

const listeners = new Set<Listener>();

export function announceSessionEnd(): void {
  for (const listener of listeners) listener();
}

// Calls `listener` at each end; answers the function that stops it.
export function onSessionEnd(listener: Listener): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}
