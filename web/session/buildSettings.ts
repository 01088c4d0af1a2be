import { z } from "zod";

export interface BuildSettings {
  API_URL: string;
  WEBSOCKET_URL: string;
  ERROR_REPORTING_DSN?: string;
}

const buildSettingsSchema = z.object({
  VITE_API_BASE_URL: z.string().min(1),
  VITE_WEBSOCKET_URL: z.string().min(1),
  VITE_ERROR_REPORTING_DSN: z.string().optional(),
});

// Tests the settings fixed at build time. On failure it logs every failing
// setting with its message and stops the script.
export function checkBuildSettings(env: Record<string, unknown>): BuildSettings {
  const result = buildSettingsSchema.safeParse(env);
  if (!result.success) {
    console.error("❌ Invalid environment variables:", z.flattenError(result.error).fieldErrors);
    throw new Error("Invalid environment variables");
  }
  const { VITE_API_BASE_URL, VITE_WEBSOCKET_URL, VITE_ERROR_REPORTING_DSN } = result.data;
  return { API_URL: VITE_API_BASE_URL, WEBSOCKET_URL: VITE_WEBSOCKET_URL, ERROR_REPORTING_DSN: VITE_ERROR_REPORTING_DSN };
}
