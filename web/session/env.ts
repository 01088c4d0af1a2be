import { checkBuildSettings } from "./buildSettings";

// The build settings, tested when the script loads this module: import it
// first so that an invalid build stops before anything else runs.
export const BUILD_SETTINGS = checkBuildSettings(import.meta.env);
