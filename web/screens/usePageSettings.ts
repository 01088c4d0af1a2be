import { getRouteApi } from "@tanstack/react-router";
import { useEffect, useState } from "react";
import type { Settings } from "../downloads/stores";

// A screen's own copy of the settings: its route's loader data, taken again
// whenever the loader answers anew.
export function usePageSettings(path: "/" | "/settings") {
  const loaded = getRouteApi(path).useLoaderData() as Settings;
  const [pageSettings, setPageSettings] = useState(loaded);
  useEffect(() => setPageSettings(loaded), [loaded]);
  return [pageSettings, setPageSettings] as const;
}
