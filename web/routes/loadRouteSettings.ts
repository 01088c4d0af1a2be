import { loadSettings, type Settings } from "../downloads/stores";

// The page settings of the home and settings screens: the stored settings, or
// exactly {firstSteps: true} when nothing is stored.
export async function loadRouteSettings(): Promise<Settings> {
  const settings = await loadSettings();
  if (!settings || Object.keys(settings).length === 0) return { firstSteps: true };
  return settings;
}
