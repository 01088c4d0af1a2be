// One run of the update loop. Nothing to do yet.
export async function checkForUpdate(): Promise<void> {}
